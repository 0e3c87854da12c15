/*
 * Tests for the application delegate, each built from the fixture's environment, its recording
 * windows and its settings. The launch runs its preparatory steps before it asks for the first
 * window: scheme registration, settings and history migration, default bit rates, the share
 * destination, the install event, the shared defaults file and the pruning of old movies. Other
 * tests cover several more behaviours: the shared file follows every settings change while the
 * delegate lives; the first window waits 2 s while a named editor owns its bus name; files and
 * URLs arriving through a bus Open call are routed; help needs a support page. The last test
 * assembles the real environment from a running instance on a private bus.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/analytics.h"
#include "app/launch_environment.h"
#include "app/updates/updater.h"
#include "delegate_fixture.h"
#include "platform/core/locations.h"
#include "platform/core/property_list.h"
#include "platform/core/system_log.h"
#include "platform/qt/bus/application_instance.h"
#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/session_bus.h"
#include "support/bus/private_bus.h"
#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

// Sets both access and modification time to the whole second of when, on the link itself rather
// than its target. The tests use it to age files relative to the fixture's now.
void setDate(const fs::path& item, SystemClock::time_point when) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class AppDelegateTest : public test::DelegateFixture {};

// Seeds settings in their old preferences location, a history file, and two movies aged either
// side of 72 hours. Then it checks which effects are already in place when the first window is
// requested.
TEST_F(AppDelegateTest, TheLaunchRunsItsStepsInOrderAndOpensTheWindowLast) {
    const Array oldAccounts{Dict{{"screenName", "old"}, {"key", "k"}, {"secret", "s"}}};
    fs::create_directories(container / "Library" / "Preferences");
    ASSERT_FALSE(
        writePropertyList(container / "Library/Preferences/K7QWR2MPX4.com.brindlewick.quillFrame.plist",
                          PropertyValue(Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}})));
    ASSERT_FALSE(writePropertyList(container / "history.plist",
                                   PropertyValue(Dict{{"/m/a.mov", Dict{{"twitterUrl", "u"}}}})));
    std::ofstream(container / "leftover.mp4") << "x";
    // One second past 72 hours: the pruning step must remove this file and keep the 71-hour one.
    setDate(container / "leftover.mp4", now - 72h - 1s);
    std::ofstream(container / "recent.mp4") << "x";
    setDate(container / "recent.mp4", now - 71h);

    // What the first window finds when it is asked for: every other step done.
    std::vector<std::string> whenAsked;
    // Each label is appended only if that step's effect is visible at the moment of asking. The
    // label order is the order of these checks, not of the steps, so the comparison below proves
    // that all eight ran before the window.
    windows.onAsked = [&] {
        if (!registered.empty()) whenAsked.emplace_back("scheme registered");
        if (defaults->arrayForKey("accounts") == oldAccounts) whenAsked.emplace_back("settings migrated");
        if (fs::exists(support / "history.plist")) whenAsked.emplace_back("history moved");
        if (defaults->integerForKey("bitRate60") == 2000000) whenAsked.emplace_back("bit rates");
        if (fs::exists(shareFolder / "Quillframe.fcpxdest")) whenAsked.emplace_back("share destination");
        if (defaults->arrayForKey("analyticsOneTimeEvents") == Array{"quillframe-1,2,3-install"}) {
            whenAsked.emplace_back("install event");
        }
        const auto shared = readPropertyList(container / "defaults.plist");
        if (shared && shared->find("accounts") && *shared->find("accounts") == PropertyValue(oldAccounts)) {
            whenAsked.emplace_back("shared defaults");
        }
        if (!fs::exists(container / "leftover.mp4") && fs::exists(container / "recent.mp4")) {
            whenAsked.emplace_back("container pruned");
        }
    };

    AppDelegate delegate(environment());
    delegate.applicationWillFinishLaunching();
    // After applicationWillFinishLaunching only the scheme is registered and no window has been
    // asked for. The window comes with applicationDidFinishLaunching.
    EXPECT_EQ(registered, std::vector<std::string>{
                              "com.brindlewick.quillframe.oauth com.brindlewick.quillframe.desktop"});
    EXPECT_EQ(windows.asked, 0);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(windows.asked, 1);
    EXPECT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(whenAsked, (std::vector<std::string>{"scheme registered", "settings migrated", "history moved",
                                                   "bit rates", "share destination", "install event",
                                                   "shared defaults", "container pruned"}));
    // Migration moves the settings out of the old preferences file, deleting it.
    EXPECT_FALSE(fs::exists(container / "Library/Preferences/K7QWR2MPX4.com.brindlewick.quillFrame.plist"));
    // The delegate exposes the very defaults object the environment gave it.
    EXPECT_EQ(delegate.defaults(), defaults);
}

// Bit rates are written only when bitRate15 reads as zero: when it is absent, holds 0, or holds a
// string that reads as 0. A nonzero bitRate15 leaves the other keys as they are, even when one is
// missing.
TEST_F(AppDelegateTest, BitRatesAreWrittenOnlyWhenBitRate15ReadsZero) {
    struct Case {
        const char* name;
        Dict before;
        Dict after;
    };
    const Dict written{{"bitRate15", 3500000}, {"bitRate1560", 2700000}, {"bitRate60", 2000000}};
    const Case cases[] = {
        {"first launch", {}, written},
        {"a later launch with one key gone",
         {{"bitRate15", 2000000}, {"bitRate1560", 1}},
         {{"bitRate15", 2000000}, {"bitRate1560", 1}}},
        {"bitRate15 holds 0", {{"bitRate15", 0}, {"bitRate60", 5}}, written},
        {"bitRate15 reads as 0", {{"bitRate15", "none"}}, written},
    };
    for (const Case& c : cases) {
        // Emptying the persistent domain before each case keeps one case's keys out of the next.
        for (const auto& [key, value] : defaults->persistentDomain()) defaults->removeObject(key);
        for (const auto& [key, value] : c.before) defaults->set(key, value);
        launch();
        Dict bitRates;
        for (const auto& [key, value] : defaults->persistentDomain()) {
            if (key.starts_with("bitRate")) bitRates[key] = value;
        }
        EXPECT_EQ(bitRates, c.after) << c.name;
    }
    // On disk, not only in memory.
    EXPECT_EQ(UserDefaults(settingsFile).integerForKey("bitRate1560"), 2700000);

    // Without settings the steps that need them do nothing, and the rest runs.
    defaults.reset();
    windows.windows.clear();
    launch();
    EXPECT_EQ(windows.windows.size(), 1u);
    EXPECT_TRUE(fs::exists(shareFolder / "Quillframe.fcpxdest"));
}

TEST_F(AppDelegateTest, TheInstallEventIsRecordedOnceOverTwoLaunches) {
    launch();
    // A new object loaded from the same file stands for the next run. The second launch finds the
    // event already recorded and must not append it again.
    defaults = std::make_shared<UserDefaults>(settingsFile);  // the next run of the program
    launch();
    EXPECT_EQ(defaults->arrayForKey(Analytics::oneTimeEventsKey), Array{"quillframe-1,2,3-install"});
    EXPECT_EQ(UserDefaults(settingsFile).arrayForKey(Analytics::oneTimeEventsKey),
              Array{"quillframe-1,2,3-install"});

    // The version's dots become commas inside the event name: "1.2.3" gives
    // "quillframe-1,2,3-install".
    EXPECT_EQ(Analytics::installEventName("1.2.3"), "quillframe-1,2,3-install");
    EXPECT_EQ(Analytics::installEventName("10"), "quillframe-10-install");
    Analytics analytics(defaults);
    // The first firing of a name records it and returns true. A repeat returns false, and with no
    // defaults no event fires at all.
    EXPECT_TRUE(analytics.fireOneTimeEvent("quillframe-1,3-install"));
    EXPECT_FALSE(analytics.fireOneTimeEvent("quillframe-1,3-install"));
    EXPECT_FALSE(Analytics(nullptr).fireOneTimeEvent("x"));
}

TEST_F(AppDelegateTest, EveryChangeOfTheDefaultsRewritesTheSharedFile) {
    const fs::path shared = container / "defaults.plist";
    auto delegate = launch();
    ASSERT_TRUE(fs::exists(shared));

    fs::remove(shared);
    // Any change rewrites the file, even one to a key the file does not carry.
    defaults->set("bitRate15", 1);  // a key the file does not carry
    EXPECT_TRUE(fs::exists(shared));
    defaults->set("lastAccount", "carol");
    // The file holds lastAccount alone, so bitRate15 is not among the keys it mirrors.
    EXPECT_EQ(readPropertyList(shared), PropertyValue(Dict{{"lastAccount", "carol"}}));

    // Once the delegate is gone, changes no longer rewrite the file.
    delegate.reset();
    fs::remove(shared);
    defaults->set("lastAccount", "dave");
    EXPECT_FALSE(fs::exists(shared));
}

// Two connections to a private bus: one answers isRunning queries, the other owns the editor's
// name during a launch. Each case runs on its own manual clock, so the 2 s delay elapses only when
// the test advances it.
TEST_F(AppDelegateTest, TheFirstWindowWaitsTwoSecondsWhileTheEditorRuns) {
    test::PrivateBus bus;
    const auto connection = SessionBus::connect(QString::fromStdString(bus.address()));
    const auto editor = SessionBus::connect(QString::fromStdString(bus.address()));
    ASSERT_TRUE(connection && editor);
    isRunning = [&](const std::string& name) {
        return connection->nameHasOwner(QString::fromStdString(name));
    };

    struct Case {
        const char* name;
        const char* editorName;                            // owned on the bus during the launch; null: none
        std::optional<std::chrono::milliseconds> movieAt;  // a movie opens then
        int windowsAtLaunch, windowsBefore2s, windowsAfter2s;
    };
    const Case cases[] = {
        {"no editor: at once", nullptr, std::nullopt, 1, 1, 1},
        {"the editor: after 2 s", "com.apple.FinalCut", std::nullopt, 0, 0, 1},
        {"its trial: after 2 s", "com.apple.FinalCutTrial", std::nullopt, 0, 0, 1},
        {"a movie within the 2 s keeps its window alone", "com.apple.FinalCut", 1000ms, 0, 1, 1},
        {"another program's name does not count", "com.apple.FinalCutServer", std::nullopt, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // A fresh manual clock per case keeps one case's pending timer from firing in the next.
        test::ManualClockScope clock;
        windows.windows.clear();
        if (c.editorName) {
            ASSERT_EQ(editor->connection().interface()->registerService(c.editorName).value(),
                      QDBusConnectionInterface::ServiceRegistered);
        }
        auto delegate = launch();
        EXPECT_EQ(windows.windows.size(), static_cast<std::size_t>(c.windowsAtLaunch)) << c.name;
        if (c.movieAt) {
            clock.clock->advance(*c.movieAt);
            test::processPendingEvents();
            delegate->openFile("/m/arrived.mov");
        }
        // Brings the total since launch to 1999 ms. In the movie case that is 1000 ms plus 999 ms,
        // so the movie opens before the deadline.
        clock.clock->advance(1999ms - c.movieAt.value_or(0ms));
        test::processPendingEvents();
        EXPECT_EQ(windows.windows.size(), static_cast<std::size_t>(c.windowsBefore2s)) << c.name;
        // The last millisecond reaches exactly 2000 ms, when the delayed window is due.
        clock.clock->advance(1ms);
        test::processPendingEvents();
        EXPECT_EQ(windows.windows.size(), static_cast<std::size_t>(c.windowsAfter2s)) << c.name;
        if (c.movieAt) {
            EXPECT_EQ(windows.windows[0]->opened,
                      (std::vector<std::pair<std::string, bool>>{{"/m/arrived.mov", false}}));
        }
        // Releasing the name lets the next case start with no editor running.
        if (c.editorName) editor->connection().interface()->unregisterService(c.editorName);
    }

    // A launch whose files opened windows first opens no other.
    windows.windows.clear();
    windows.asked = 0;
    AppDelegate delegate(environment());
    delegate.applicationWillFinishLaunching();
    delegate.openFile("/m/given.mov");
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.asked, 1);
}

// The test claims the application's bus name and collects the callback URLs posted as
// notifications. It then sends one Open call carrying five URIs: a movie with an encoded space, a
// text file, an OAuth callback, the same scheme without "//", and a web link.
TEST_F(AppDelegateTest, FilesAndURLsFromOtherProgramsTakeTheirRoads) {
    test::PrivateBus bus;
    const auto connection = SessionBus::connect(QString::fromStdString(bus.address()));
    ASSERT_NE(connection, nullptr);
    ApplicationService service(connection->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    std::vector<std::string> callbacks;
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserverForName(
        std::string(Chirp::CallbackNotification::notificationName), [&](const Notification& notification) {
            callbacks.push_back(std::any_cast<std::string>(
                notification.userInfo.at(std::string(Chirp::CallbackNotification::optionsURLKey))));
        });

    auto e = environment();
    e.applicationService = &service;
    AppDelegate delegate(std::move(e));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(windows.windows.size(), 1u);

    const std::string oauth = "com.brindlewick.quillframe.oauth://success?oauth_token=t&oauth_verifier=v";
    const auto opened = test::runProcessServingEvents(
        {"gdbus", "call", "--session", "--dest", "com.brindlewick.quillframe", "--object-path",
         "/com/brindlewick/quillframe", "--method", "org.freedesktop.Application.Open",
         "['file:///m/clip%201.mov', 'file:///m/notes.txt', '" + oauth +
             "', 'com.brindlewick.quillframe.oauth:success', 'https://example.org/']",
         "{}"},
        bus.environment());
    // A zero status means the bus call itself returned without error.
    ASSERT_EQ(opened.status, 0) << opened.error;
    // The callback notification marks that the Open call was handled. The pending events are then
    // processed so the file openings land too.
    ASSERT_TRUE(test::processEventsUntil([&] { return !callbacks.empty(); }));
    test::processPendingEvents();

    // The movie took the empty window; the text file made a second one and opened nowhere.
    ASSERT_EQ(windows.windows.size(), 2u);
    // The "%20" in the URI arrives decoded as a space in the opened path.
    EXPECT_EQ(windows.windows[0]->opened,
              (std::vector<std::pair<std::string, bool>>{{"/m/clip 1.mov", false}}));
    EXPECT_TRUE(windows.windows[1]->opened.empty());
    // Only the OAuth callback reached the client library, whole.
    EXPECT_EQ(callbacks, std::vector<std::string>{oauth});

    // A window serving a sharing request opens whatever it is given.
    windows.windows[1]->sharer = true;
    delegate.openFile("/m/render.mp4");
    EXPECT_EQ(windows.windows[1]->opened,
              (std::vector<std::pair<std::string, bool>>{{"/m/render.mp4", false}}));

    // Started again with nothing to open: the windows come forward; with none, one opens.
    delegate.activate();
    EXPECT_EQ(windows.broughtForward, 1);
    windows.windows.clear();
    delegate.activate();
    EXPECT_EQ(windows.windows.size(), 1u);
    // The observer is removed before the callbacks vector it captures goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(observer);
}

// Runs once with a support page and once with an empty one. With a page, both the command and the
// direct call open it, so it is expected twice. With none, the command is empty and the direct
// call opens nothing.
TEST_F(AppDelegateTest, HelpOpensTheSupportPageWhenTheBuildNamesOne) {
    for (const std::string page : {"https://support.example.org/quillframe", ""}) {
        std::vector<std::string> opened;
        auto e = environment();
        e.supportPage = page;
        e.openURL = [&](const std::string& url) { opened.push_back(url); };
        AppDelegate delegate(std::move(e));
        const ApplicationCommands commands = delegate.applicationCommands();
        EXPECT_EQ(static_cast<bool>(commands.showHelp), !page.empty()) << page;
        if (commands.showHelp) commands.showHelp();
        delegate.showHelp();
        const std::vector<std::string> expected =
            page.empty() ? std::vector<std::string>() : std::vector{page, page};
        EXPECT_EQ(opened, expected) << page;
    }
}

// FreshShellState comes first among the bases, so it is constructed before the test base.
class ApplicationEnvironment : private test::FreshShellState, public ::testing::Test {};

// Starts the real instance on a private bus and checks that applicationEnvironment fills each
// field from it and from the two given functions.
TEST_F(ApplicationEnvironment, TheRunningApplicationsPartsAreFilledIn) {
    test::PrivateBus bus;
    const ApplicationInstance instance =
        ApplicationInstance::start({}, QString::fromStdString(bus.address()));
    // Being first on the private bus, the instance is the primary one.
    ASSERT_EQ(instance.role(), ApplicationInstance::Role::primary);
    test::RecordingWindows windows;
    const fs::path support = test::TempHome::path() / "data" / "com.brindlewick.quillframe";
    AppDelegate::Environment environment = applicationEnvironment(
        instance, windows, [&]() -> std::optional<fs::path> { return support; },
        [](const fs::path& path) { return path.extension() == ".mov"; });

    EXPECT_EQ(environment.defaults, UserDefaults::standard());
    EXPECT_EQ(environment.windows, &windows);
    EXPECT_EQ(environment.container(), applicationGroupContainer());
    EXPECT_EQ(environment.applicationSupport(), support);
    EXPECT_TRUE(environment.isAcceptableFileType("/m/a.mov"));
    EXPECT_EQ(environment.applicationService, instance.service());
    EXPECT_EQ(environment.application, &QFApplication::shared());
    EXPECT_EQ(environment.eventManager, &EventManager::shared());
    EXPECT_EQ(environment.shareDestinationFolder,
              test::TempHome::path() / "data" / "ProApps" / "Share Destinations");
    EXPECT_EQ(environment.applicationPath, QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(environment.shortVersion, Updater::applicationVersion());
    ASSERT_TRUE(environment.isRunning);
    // isRunning asks the bus: the application's own name is owned, the editor's is not.
    EXPECT_TRUE(environment.isRunning("com.brindlewick.quillframe"));
    EXPECT_FALSE(environment.isRunning("com.apple.FinalCut"));

    // A whole launch with it: the scheme lands in the user's list, the window
    // opens. (The updater is the delegate's own, on no feed: a packager's
    // build must not reach the real one here.)
    EXPECT_FALSE(environment.updater);
    // An updater with an empty feed replaces the one the environment lacks.
    environment.updater = Updater::make(environment.defaults, "");
    AppDelegate delegate(std::move(environment));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(windows.windows.size(), 1u);
    // The launch writes the scheme handler into the mimeapps.list under the temporary home's
    // config folder.
    EXPECT_EQ(test::readFile(test::TempHome::path() / "config" / "mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n");
    // The share destination file names the running program's path.
    EXPECT_NE(test::readFile(test::TempHome::path() / "data" / "ProApps" / "Share Destinations" /
                             "Quillframe.fcpxdest")
                  .find(QCoreApplication::applicationFilePath().toStdString()),
              std::string::npos);

    // Alone, nothing else is known to run and no events come from the bus.
    const ScopedSystemLogSink quiet([](std::string_view) {});
    // With no bus reachable there is no service, so isRunning stays empty and applicationService
    // is null.
    const ApplicationInstance alone = ApplicationInstance::start({}, "unix:path=/nonexistent/bus");
    const auto lone = applicationEnvironment(alone, windows, {}, {});
    EXPECT_FALSE(lone.isRunning);
    EXPECT_EQ(lone.applicationService, nullptr);
}

}  // namespace
}  // namespace qf
