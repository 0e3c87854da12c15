#pragma once

// Usage analytics, as far as the application goes on this platform: the
// one-time install event is recorded once in the user defaults (under
// "analyticsOneTimeEvents", the names of the one-time events recorded) and
// sent nowhere. Main thread.

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/user_defaults.h"

namespace qf {

class Analytics {
public:
    static constexpr const char* oneTimeEventsKey = "analyticsOneTimeEvents";

    // "quillframe-" + the version with every "." replaced by "," + "-install"
    // (version 1.2.3: "quillframe-1,2,3-install").
    static std::string installEventName(std::string_view shortVersion);

    explicit Analytics(std::shared_ptr<UserDefaults> defaults);

    // Records a one-time event unless it has been recorded before; true when
    // it was recorded now.
    bool fireOneTimeEvent(const std::string& name);

private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace qf
