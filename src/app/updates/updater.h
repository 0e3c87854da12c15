#pragma once

// Software updates, as far as this platform goes: the updater reads the
// packager's update feed (an appcast, see appcast.h) through the URL session
// and tells whether a newer version exists and where its page is. It installs
// nothing; the user (or the package manager) does.
//
// Settings live in the user defaults: "automaticallyCheckForUpdates" (bool,
// on unless the user turned it off) and "updateCheckInterval" (seconds, a day
// unless chosen); "lastUpdateCheck" holds the date of the last check. A build
// configured without a feed has no updates at all (hasFeed() is false) and
// checks nothing.
//
// Main thread; every completion runs on the main queue.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/dispatch.h"
#include "platform/core/user_defaults.h"

namespace qf {

struct UpdateCheck {
    enum class Outcome { upToDate, updateAvailable, failed };

    Outcome outcome = Outcome::failed;
    std::string version;  // the newest version the feed offers
    std::string pageURL;  // updateAvailable: the new version's page
    std::string error;    // failed: why, for the user
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using Completion = std::function<void(const UpdateCheck&)>;

    static constexpr const char* automaticChecksKey = "automaticallyCheckForUpdates";
    static constexpr const char* checkIntervalKey = "updateCheckInterval";
    static constexpr const char* lastCheckKey = "lastUpdateCheck";
    static constexpr std::chrono::seconds hourly{3600}, daily{86400}, weekly{604800}, monthly{2629800};

    // The feed of this build (empty when it was configured without one) and
    // the application's version.
    static std::string buildFeedURL();
    static std::string applicationVersion();

    static std::shared_ptr<Updater> make(std::shared_ptr<UserDefaults> defaults,
                                         std::string feedURL = buildFeedURL(),
                                         std::string currentVersion = applicationVersion(),
                                         WallClock now = {});

    Updater(std::shared_ptr<UserDefaults> defaults, std::string feedURL, std::string currentVersion,
            WallClock now);
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool hasFeed() const { return !feedURL_.empty(); }
    const std::string& feedURL() const { return feedURL_; }
    const std::string& currentVersion() const { return currentVersion_; }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    std::chrono::seconds updateCheckInterval() const;
    // Intervals under an hour count as an hour.
    void setUpdateCheckInterval(std::chrono::seconds interval);
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheck() const;

    // Reads the feed once and records the time of the check. Without a feed
    // it fails at once (still on the main queue).
    void checkForUpdates(Completion completion);

    // While automatic checks are on, a check runs once updateCheckInterval()
    // has passed since the last one (at once when that is overdue), then once
    // per interval (timed on the dispatch clock). Each check that finds a
    // newer version goes to found. Changing the settings reschedules.
    void startAutomaticChecks(Completion found);
    void stopAutomaticChecks();

private:
    void schedule();
    void record(std::chrono::system_clock::time_point when);

    std::shared_ptr<UserDefaults> defaults_;
    std::string feedURL_;
    std::string currentVersion_;
    WallClock now_;
    Completion found_;
    bool automatic_ = false;
    std::uint64_t generation_ = 0;  // bumped to drop a scheduled check
};

}  // namespace qf
