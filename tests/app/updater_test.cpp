/*
 * Tests the updater's feed check, the settings it keeps in the user defaults, the timing of
 * automatic checks, the sheets that present a check's result, and version comparison. The fixture
 * serves the feed from a loopback server, builds updaters that share one defaults store and read a
 * wall clock the test moves by hand, and runs a check by pumping the event loop until the
 * completion callback fires. Because every updater reads the same defaults, a setting written by
 * one is seen by the next one made. The timing test moves the wall clock and a manual timer clock
 * together, so stored last-check times and due timers agree.
 */
#include "app/updates/updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/update_feed.h"
#include "app/updates/appcast.h"
#include "app/updates/update_alerts.h"
#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"
#include "support/qt/recording_sheet_presenter.h"

namespace qf {
namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

// Short local names for the shared feed builders, so that the case tables below stay readable.
std::string item(const std::string& version, const std::string& link) {
    return test::appcastItem(version, link);
}
std::string feed(const std::string& items) { return test::appcast(items); }

// The update feed on a loopback server; tests set what it answers.
class UpdaterTest : public ::testing::Test {
protected:
    // The server keeps this status and body for every later request until the next call, so a test
    // sets it before it checks.
    void answer(int newStatus, std::string newBody) { feedServer.answer(newStatus, std::move(newBody)); }

    // An empty feedURL means the fixture's own feed; a test passes a URL explicitly to reach a
    // server it has stopped. The clock lambda captures this and reads wallClock at each call, so
    // advancing wallClock changes what the updater sees.
    std::shared_ptr<Updater> updater(const std::string& version, const std::string& feedURL = {}) {
        return Updater::make(defaults, feedURL.empty() ? feedServer.url() : feedURL, version,
                             [this] { return wallClock; });
    }

    // Waits by processing events until the callback has stored a result. If the wait gives up, the
    // EXPECT records the failure and a default UpdateCheck is returned, so the test goes on to
    // fail its comparisons instead of throwing on an empty optional.
    UpdateCheck check(Updater& updater) {
        std::optional<UpdateCheck> result;
        updater.checkForUpdates([&](const UpdateCheck& done) { result = done; });
        EXPECT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
        return result.value_or(UpdateCheck{});
    }

    test::UpdateFeedServer feedServer;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>("");
    // A fixed starting point, so that stored last-check times can be compared exactly.
    SystemClock::time_point wallClock = SystemClock::time_point(std::chrono::seconds(1700000000));
};

// Each case sets the feed and checks it with a fresh updater at the case's current version. The
// feed offers 1.2 and 1.10; the newest is 1.10 because 10 > 2 number by number, so 1.9.3 is
// offered 1.10, while 1.10.0 counts as equal to it. When up to date, the version still names the
// feed's newest release, but the page is empty. The last failing feed holds items with an empty
// version, an ftp link, and no version at all, and none of them counts as a release.
TEST_F(UpdaterTest, TellsWhetherTheFeedOffersANewerVersion) {
    using Outcome = UpdateCheck::Outcome;
    struct Case {
        const char* name;
        int status;
        std::string feed;
        std::string current;
        Outcome outcome;
        std::string version;
        std::string page;
        std::string error;
    };
    const std::string two = feed(item("1.2", "https://example.org/quillframe/1.2") +
                                 item("1.10", "https://example.org/quillframe/1.10"));
    const Case cases[] = {
        {"newer", 200, two, "1.9.3", Outcome::updateAvailable, "1.10", "https://example.org/quillframe/1.10",
         ""},
        {"the same", 200, two, "1.10", Outcome::upToDate, "1.10", "", ""},
        {"the same, written longer", 200, two, "1.10.0", Outcome::upToDate, "1.10", "", ""},
        {"older", 200, two, "2.0", Outcome::upToDate, "1.10", "", ""},
        {"version and page from the enclosure", 200,
         feed("<item><enclosure xmlns:u=\"urn:x-updates\" u:version=\"3.1\" "
              "url=\"http://example.org/q-3.1.tar.gz\" "
              "length=\"1\" type=\"application/octet-stream\"/></item>"),
         "3.0", Outcome::updateAvailable, "3.1", "http://example.org/q-3.1.tar.gz", ""},
        {"malformed", 200, "<rss><channel><item><title>x</channel>", "1.0", Outcome::failed, "", "",
         "The update feed is not well-formed XML: "},
        {"not a feed", 200, "<html><body>Moved</body></html>", "1.0", Outcome::failed, "", "",
         "The update feed is not an RSS feed."},
        {"no usable release", 200,
         feed(item("", "https://example.org/x") + item("2.0", "ftp://example.org/x") +
              "<item><title>no version</title><link>https://example.org/y</link></item>"),
         "1.0", Outcome::failed, "", "", "The update feed names no release."},
        {"an error status", 404, "missing", "1.0", Outcome::failed, "", "",
         "The update feed answered with HTTP status 404."},
    };
    for (const Case& c : cases) {
        answer(c.status, c.feed);
        const UpdateCheck result = check(*updater(c.current));
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.version, c.version) << c.name;
        EXPECT_EQ(result.pageURL, c.page) << c.name;
        // Errors are compared by prefix, because the malformed-XML message goes on with the
        // parser's detail. An empty expected prefix matches anything, so successful outcomes are
        // checked separately for an empty error.
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << c.name;
        if (c.outcome != Outcome::failed) {
            EXPECT_TRUE(result.error.empty()) << c.name;
        }
    }
}

// The URL is taken before the server stops, so the updater points at a port nobody answers. Even a
// failed check stores the time it ran.
TEST_F(UpdaterTest, AnUnreachableFeedOrNoFeedAtAllFails) {
    const std::string url = feedServer.url();
    feedServer.server.stop();
    const UpdateCheck unreachable = check(*updater("1.0", url));
    EXPECT_EQ(unreachable.outcome, UpdateCheck::Outcome::failed);
    EXPECT_EQ(unreachable.error.rfind("The update feed could not be reached: ", 0), 0u) << unreachable.error;
    EXPECT_EQ(defaults->objectForKey(Updater::lastCheckKey), PropertyValue(wallClock));

    // Made directly with an empty feed URL, because the fixture's helper would put the server's
    // URL in its place.
    const auto none = Updater::make(defaults, "", "1.0");
    EXPECT_FALSE(none->hasFeed());
    // The key is cleared first, so an unset lastUpdateCheck proves that a check with no feed
    // records no time.
    defaults->removeObject(Updater::lastCheckKey);
    const UpdateCheck nothing = check(*none);
    EXPECT_EQ(nothing.outcome, UpdateCheck::Outcome::failed);
    EXPECT_EQ(nothing.error, "This build has no update feed.");
    EXPECT_FALSE(none->lastUpdateCheck());
}

// Fresh defaults give automatic checks switched on, a daily interval and no last check. The
// setters write through to the defaults, so updaters made later read the new values.
TEST_F(UpdaterTest, SettingsLiveInTheDefaults) {
    const auto subject = updater("1.0");
    EXPECT_TRUE(subject->hasFeed());
    EXPECT_TRUE(subject->automaticallyChecksForUpdates());
    EXPECT_EQ(subject->updateCheckInterval(), Updater::daily);
    EXPECT_FALSE(subject->lastUpdateCheck());

    subject->setAutomaticallyChecksForUpdates(false);
    subject->setUpdateCheckInterval(Updater::weekly);
    EXPECT_FALSE(defaults->boolForKey(Updater::automaticChecksKey));
    // The weekly interval is stored as whole seconds, 7 × 86400.
    EXPECT_EQ(defaults->integerForKey(Updater::checkIntervalKey), 604800);
    EXPECT_FALSE(updater("1.0")->automaticallyChecksForUpdates());
    EXPECT_EQ(updater("1.0")->updateCheckInterval(), Updater::weekly);
    // A request below the shortest interval is raised to hourly: 10s reads back as hourly.
    subject->setUpdateCheckInterval(10s);
    EXPECT_EQ(subject->updateCheckInterval(), Updater::hourly);
}

// The last check was 23h ago and the interval is daily, so the first check is due one hour after
// start: nothing has run at 59min, and it runs at 60min. The callback receives only checks that
// found an update, which is why the second, up-to-date check leaves found at one entry.
TEST_F(UpdaterTest, AutomaticChecksRunOncePerIntervalWhileSwitchedOn) {
    test::ManualClockScope clock;
    answer(200, feed(item("9.0", "https://example.org/9.0")));
    defaults->set(Updater::lastCheckKey, PropertyValue::Date(wallClock - 23h));
    const auto subject = updater("1.0");
    std::vector<std::string> found;
    subject->startAutomaticChecks([&](const UpdateCheck& check) { found.push_back(check.version); });

    // Moves the updater's wall clock and the manual clock that drives its timers by the same step,
    // then runs due events so that any timer that fell due fires.
    const auto advance = [&](std::chrono::nanoseconds step) {
        wallClock += std::chrono::duration_cast<SystemClock::duration>(step);
        clock.clock->advance(step);
        test::processPendingEvents();
    };
    advance(59min);
    EXPECT_EQ(feedServer.requests, 0);
    advance(1min);
    ASSERT_TRUE(test::processEventsUntil([&] { return found.size() == 1; }));
    EXPECT_EQ(found, std::vector<std::string>{"9.0"});
    EXPECT_EQ(subject->lastUpdateCheck(), wallClock);

    // Up to date: nothing to report, and the next check comes a day later.
    answer(200, feed(item("1.0", "https://example.org/1.0")));
    // The second check was due one day after the first one's stored time, not one day after start:
    // after 23h there is still no new request, and after 24h there is.
    advance(23h);
    EXPECT_EQ(feedServer.requests, 1);
    advance(1h);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return feedServer.requests == 2 && subject->lastUpdateCheck() == wallClock; }));
    // Waits 100ms with a predicate that never holds, giving a stray callback time to arrive before
    // found is counted.
    test::processEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(found.size(), 1u);

    subject->setAutomaticallyChecksForUpdates(false);
    // With automatic checks switched off, three intervals pass without a single request.
    advance(72h);
    test::processEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(feedServer.requests, 2);
}

// Each presentUpdateCheck shows one sheet through the recording presenter: up to date, an offer
// naming both versions with Show Page and Not Now, and a warning that carries the check's error
// text. A page URL opens only after the offer is answered with its first button, Show Page.
TEST(UpdateAlerts, SayUpToDateOfferThePageOrTellWhy) {
    test::RecordingSheetPresenter presenter;
    std::vector<std::string> opened;
    const URLOpener open = [&](const std::string& url) { opened.push_back(url); };

    presentUpdateCheck({UpdateCheck::Outcome::upToDate, "1.2", "", ""}, "1.2", presenter, nullptr, open);
    presentUpdateCheck({UpdateCheck::Outcome::updateAvailable, "1.3", "https://example.org/1.3", ""}, "1.2",
                       presenter, nullptr, open);
    presentUpdateCheck({UpdateCheck::Outcome::failed, "", "", "The update feed names no release."}, "1.2",
                       presenter, nullptr, open);
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0].sheet.messageText, "Quillframe is up to date.");
    EXPECT_EQ(presenter.shown[0].sheet.informativeText, "Quillframe 1.2 is the newest version available.");
    EXPECT_EQ(presenter.shown[1].sheet.messageText, "A new version of Quillframe is available.");
    EXPECT_EQ(presenter.shown[1].sheet.informativeText,
              "Quillframe 1.3 is available; you have 1.2. Would you like to see its page?");
    EXPECT_EQ(presenter.shown[1].sheet.buttons, (QStringList{"Show Page", "Not Now"}));
    EXPECT_EQ(presenter.shown[2].sheet.style, Sheet::Style::warning);
    EXPECT_EQ(presenter.shown[2].sheet.informativeText, "The update feed names no release.");

    presenter.answer(1, 1);
    EXPECT_TRUE(opened.empty());
    presentUpdateCheck({UpdateCheck::Outcome::updateAvailable, "1.3", "https://example.org/1.3", ""}, "1.2",
                       presenter, nullptr, open);
    presenter.answer(0);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/1.3"});
}

// Numeric parts compare as numbers (1.10 > 1.9, 2 < 10). Missing trailing parts count as zero, so
// 1.0 equals 1.0.0 and the empty string equals "0". A letter suffix sorts before the bare number,
// and letters order among themselves (1.2a < 1.2b < 1.2). Each pair is checked both ways, so the
// order must also flip.
TEST(Versions, CompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.10", "1.9", 1},  {"1.0", "1.0.0", 0},  {"1.0.1", "1.0", 1}, {"2", "10", -1},
        {"1.2b", "1.2", -1}, {"1.2a", "1.2b", -1}, {"", "0", 0},        {"0.1.0", "0.1.0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace qf
