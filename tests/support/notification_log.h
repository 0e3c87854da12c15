#pragma once

// Collects what the default notification centre posts under one name while
// it lives (on the posting thread; tests post on the main thread).

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/notification_center.h"

namespace qf::test {

class NotificationLog {
public:
    explicit NotificationLog(std::string_view name)
        : token_(NotificationCenter::defaultCenter().addObserverForName(
              std::string(name), [this](const Notification& n) { notifications_.push_back(n); })) {}
    ~NotificationLog() { NotificationCenter::defaultCenter().removeObserver(token_); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    const std::vector<Notification>& notifications() const { return notifications_; }

private:
    std::vector<Notification> notifications_;
    ObserverToken token_;
};

}  // namespace qf::test
