#pragma once

// Process-wide notifications. Delivery is synchronous, on the posting thread,
// to the observers registered when the post began, in registration order.
// An observer may add or remove observers (itself included) while it is being
// called: a removed observer that has not been called yet is skipped. No lock
// is held while an observer runs. An observer registered with no name (or an
// empty one) receives every notification.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qf {

struct Notification {
    std::string name;
    // The sender or subject of the notification, of whatever type the poster
    // chose (for example a std::shared_ptr to an account); empty when none.
    std::any object;
    std::map<std::string, std::any> userInfo;
};

using NotificationHandler = std::function<void(const Notification&)>;

// Identifies an observer registered by closure.
struct ObserverToken {
    std::uint64_t id = 0;
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
};

class NotificationCenter {
public:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Registers handler on behalf of owner (any object whose address stands for
    // it); name nullopt or empty receives every notification.
    void addObserver(const void* owner, std::optional<std::string> name, NotificationHandler handler);
    // Removes every registration of owner, for every name.
    void removeObserver(const void* owner);
    // Removes owner's registrations for one name.
    void removeObserver(const void* owner, const std::string& name);

    // Registers a closure; the token removes it again.
    ObserverToken addObserverForName(std::optional<std::string> name, NotificationHandler handler);
    void removeObserver(const ObserverToken& token);

    void post(const Notification& notification);
    void post(std::string name, std::any object = {}, std::map<std::string, std::any> userInfo = {});

private:
    struct Entry {
        std::uint64_t id;
        const void* owner;  // nullptr for closures registered by token
        std::string name;   // empty: every notification
        NotificationHandler handler;
        bool active = true;  // guarded by the centre's mutex
    };

    // Registers handler for owner (nullptr: a closure known by its token).
    ObserverToken add(const void* owner, std::optional<std::string> name, NotificationHandler handler);
    bool isActive(const Entry& entry);
    void deactivateIf(const std::function<bool(const Entry&)>& match);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace qf
