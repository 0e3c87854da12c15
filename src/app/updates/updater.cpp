/*
 * Runs update checks against the feed and times the automatic ones. checkForUpdates records the
 * check time, fetches the feed, parses it with newestAppcastItem and compares it with the running
 * version. schedule derives a delay from the stored interval and last check, runs a check, hands
 * found updates to found_ and schedules again. generation_ ties each pending timer and completion
 * to the schedule call that made it.
 */
#include "app/updates/updater.h"

#include <algorithm>
#include <variant>

#include "api/core/http_request.h"
#include "app/updates/appcast.h"

namespace qf {
namespace {

using SystemClock = std::chrono::system_clock;

// No feed of any use is this large.
constexpr std::size_t feedSizeLimit = std::size_t{4} * 1024 * 1024;

UpdateCheck failure(std::string message) {
    UpdateCheck check;
    check.outcome = UpdateCheck::Outcome::failed;
    check.error = std::move(message);
    return check;
}

// An HTTP status error reads, for example, "The update feed answered with HTTP status 404.";
// another chirp error is a read failure; anything else carries the URL error's description.
std::string describeFeedFailure(const RequestError& error) {
    if (const ChirpError* answer = chirpError(error)) {
        if (const auto* status = answer->kind.urlResponseErrorPayload()) {
            return "The update feed answered with HTTP status " + std::to_string(status->status) + ".";
        }
        return "The update feed could not be read.";
    }
    return "The update feed could not be reached: " + urlError(error)->localizedDescription();
}

}  // namespace

std::string Updater::buildFeedURL() { return QUILLFRAME_UPDATE_FEED_URL; }
std::string Updater::applicationVersion() { return QUILLFRAME_VERSION; }

std::shared_ptr<Updater> Updater::make(std::shared_ptr<UserDefaults> defaults, std::string feedURL,
                                       std::string currentVersion, WallClock now) {
    return std::make_shared<Updater>(std::move(defaults), std::move(feedURL), std::move(currentVersion),
                                     std::move(now));
}

// A null clock falls back to the system clock.
Updater::Updater(std::shared_ptr<UserDefaults> defaults, std::string feedURL, std::string currentVersion,
                 WallClock now)
    : defaults_(std::move(defaults)),
      feedURL_(std::move(feedURL)),
      currentVersion_(std::move(currentVersion)),
      now_(now ? std::move(now) : WallClock([] { return SystemClock::now(); })) {}

// On without defaults or while the key was never set; otherwise the stored bool.
bool Updater::automaticallyChecksForUpdates() const {
    return !defaults_ || !defaults_->objectForKey(automaticChecksKey) ||
           defaults_->boolForKey(automaticChecksKey);
}

// Rescheduling bumps the generation, so a waiting check is dropped; when turned off, nothing new
// is scheduled.
void Updater::setAutomaticallyChecksForUpdates(bool on) {
    if (defaults_) defaults_->set(automaticChecksKey, on);
    if (automatic_) schedule();
}

// Unset or non-positive gives a day; less than an hour is raised, so 600 gives 3600 seconds.
std::chrono::seconds Updater::updateCheckInterval() const {
    const std::int64_t seconds = defaults_ ? defaults_->integerForKey(checkIntervalKey) : 0;
    if (seconds <= 0) return daily;
    return std::max(hourly, std::chrono::seconds(seconds));
}

void Updater::setUpdateCheckInterval(std::chrono::seconds interval) {
    if (defaults_) defaults_->set(checkIntervalKey, std::max(hourly, interval).count());
    if (automatic_) schedule();
}

std::optional<SystemClock::time_point> Updater::lastUpdateCheck() const {
    if (!defaults_) return std::nullopt;
    const auto value = defaults_->objectForKey(lastCheckKey);
    return value ? value->date() : std::nullopt;
}

void Updater::record(SystemClock::time_point when) {
    if (defaults_) defaults_->set(lastCheckKey, PropertyValue::Date(when));
}

void Updater::checkForUpdates(Completion completion) {
    auto done = [completion = std::move(completion)](const UpdateCheck& check) {
        if (completion) completion(check);
    };
    if (!hasFeed()) {
        // Queued on the main queue rather than called, so the completion never runs before this
        // returns.
        DispatchQueue::main()->async([done] { done(failure("This build has no update feed.")); });
        return;
    }
    // Recorded before the request, so a failed check also pushes the next automatic one back.
    record(now_());
    auto request = HTTPRequest::make(feedURL_, HTTPMethodType::GET);
    request->timeoutInterval = 30.0;
    request->responseBodyLimit = feedSizeLimit;
    request->startWith(
        nullptr,
        [done, current = currentVersion_](const std::string& body, const HTTPURLResponse&) {
            // Main queue.
            const auto newest = newestAppcastItem(body);
            if (const auto* error = std::get_if<AppcastError>(&newest)) {
                done(failure(error->message));
                return;
            }
            const auto& item = std::get<AppcastItem>(newest);
            UpdateCheck check;
            check.version = item.version;
            // Equal or older counts as up to date; version holds the feed's newest either way.
            if (compareVersions(item.version, current) > 0) {
                check.outcome = UpdateCheck::Outcome::updateAvailable;
                check.pageURL = item.pageURL;
            } else {
                check.outcome = UpdateCheck::Outcome::upToDate;
            }
            done(check);
        },
        [done](const RequestError& error) { done(failure(describeFeedFailure(error))); });  // main queue
}

void Updater::startAutomaticChecks(Completion found) {
    found_ = std::move(found);
    automatic_ = true;
    schedule();
}

void Updater::stopAutomaticChecks() {
    automatic_ = false;
    ++generation_;
}

void Updater::schedule() {
    // Every call bumps the generation first, so even one that returns early cancels the pending
    // check.
    const std::uint64_t generation = ++generation_;
    if (!automatic_ || !hasFeed() || !automaticallyChecksForUpdates()) return;
    const auto interval = updateCheckInterval();
    const auto last = lastUpdateCheck();
    auto delay = std::chrono::duration_cast<Duration>(interval);
    // Never checked, overdue, or a last check in the future runs at once; otherwise the rest of
    // the interval: a day's interval with the last check 20 hours ago waits 4 hours.
    if (!last) {
        delay = Duration::zero();
    } else {
        const auto since = now_() - *last;
        delay = since >= interval || since < decltype(since)::zero()
                    ? Duration::zero()
                    : std::chrono::duration_cast<Duration>(interval - since);
    }
    // Held weakly, so a pending timer keeps no updater alive; once it is gone, nothing runs.
    std::weak_ptr<Updater> weak = weak_from_this();
    DispatchQueue::main()->asyncAfter(delay, [weak, generation] {
        // Main queue.
        auto self = weak.lock();
        if (!self || generation != self->generation_) return;
        self->checkForUpdates([weak, generation](const UpdateCheck& check) {
            auto updater = weak.lock();
            // A schedule or stop during the request changed the generation, so this result is
            // neither reported nor followed by another schedule.
            if (!updater || generation != updater->generation_) return;
            if (check.outcome == UpdateCheck::Outcome::updateAvailable && updater->found_)
                updater->found_(check);
            // The check recorded its start time, so the next one waits about a full interval.
            updater->schedule();
        });
    });
}

}  // namespace qf
