/*
 * Keeps a mutex-guarded list of shared observer entries and delivers each post synchronously to
 * them. Registration gives each entry the next id under the lock and appends it, so the list stays
 * in registration order. Every removal overload goes through deactivateIf, which clears the
 * entry's active flag and drops it from the list. post copies the matching entries under the lock,
 * then calls their handlers with the lock released, checking each flag first. The shared_ptr
 * copies keep an entry alive until post finishes with it, even after it has been removed.
 */
#include "platform/core/notification_center.h"

#include <algorithm>

namespace qf {

namespace {

// Constant-initialised, so it outlives the dispatch machinery that a task
// still running at exit may use it from.
constinit NotificationCenter gDefaultCenter;

}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() { return gDefaultCenter; }

ObserverToken NotificationCenter::add(const void* owner, std::optional<std::string> name,
                                      NotificationHandler handler) {
    // The entry is built before the lock is taken, so moving the handler holds no mutex; id stays
    // 0 until it is assigned below.
    auto entry =
        std::make_shared<Entry>(Entry{0, owner, std::move(name).value_or(std::string()), std::move(handler)});
    std::lock_guard lock(mutex_);
    entry->id = nextId_++;
    const ObserverToken token{entry->id};
    entries_.push_back(std::move(entry));
    return token;
}

void NotificationCenter::addObserver(const void* owner, std::optional<std::string> name,
                                     NotificationHandler handler) {
    add(owner, std::move(name), std::move(handler));
}

ObserverToken NotificationCenter::addObserverForName(std::optional<std::string> name,
                                                     NotificationHandler handler) {
    return add(nullptr, std::move(name), std::move(handler));
}

void NotificationCenter::removeObserver(const void* owner) {
    // Closure entries have a null owner, so a null owner here would otherwise remove every
    // closure.
    if (owner == nullptr) {
        return;
    }
    deactivateIf([owner](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    if (owner == nullptr) {
        return;
    }
    deactivateIf([owner, &name](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    // Matching only null-owner entries keeps a token from removing an owner's registration that
    // shares its id.
    deactivateIf([&token](const Entry& e) { return e.owner == nullptr && e.id == token.id; });
}

void NotificationCenter::deactivateIf(const std::function<bool(const Entry&)>& match) {
    std::vector<std::shared_ptr<Entry>> removed;  // handlers released after the unlock
    std::lock_guard lock(mutex_);
    // stable_partition keeps the surviving entries in their registration order, which post relies
    // on.
    auto keep =
        std::stable_partition(entries_.begin(), entries_.end(), [&](const auto& e) { return !match(*e); });
    for (auto it = keep; it != entries_.end(); ++it) {
        (*it)->active = false;
        removed.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
}

bool NotificationCenter::isActive(const Entry& entry) {
    std::lock_guard lock(mutex_);
    return entry.active;
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            // An empty entry name matches everything; a notification posted with an empty name
            // reaches only those entries.
            if (entry->name.empty() || entry->name == notification.name) {
                targets.push_back(entry);
            }
        }
    }
    for (const auto& entry : targets) {
        // Skips an observer that an earlier one removed during this post.
        if (isActive(*entry)) {
            entry->handler(notification);  // on the posting thread, no lock held
        }
    }
}

void NotificationCenter::post(std::string name, std::any object, std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace qf
