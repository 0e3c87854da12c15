// The running application's launch and shutdown in the test's process, on a
// private bus: what the launch wires together, and what the shutdown undoes.

#include "app/application_launch.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "accounts/twitter.h"
#include "app/app_delegate.h"
#include "app/application_menu.h"
#include "app/migration.h"
#include "app/open_panel.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/services.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/property_list.h"
#include "platform/core/user_defaults.h"
#include "platform/qt/bus/session_bus.h"
#include "support/bus/private_bus.h"
#include "support/dated_items.h"
#include "support/qt/event_loop.h"
#include "support/shared_files_peer/shared_files_peer_process.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/preferences_opener.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;

std::shared_ptr<MainViewController> content(std::size_t index) {
    return std::dynamic_pointer_cast<MainViewController>(
        WindowController::controllers().at(index)->contentViewController());
}

std::vector<std::string> screenNames(const std::vector<TwitterAccountPtr>& accounts) {
    std::vector<std::string> names;
    for (const auto& account : accounts) names.push_back(account->screenName);
    return names;
}

class ApplicationLaunchTest : public test::WindowTest {
protected:
    QString address() const { return QString::fromStdString(bus.address()); }

    test::PrivateBus bus;
};

TEST_F(ApplicationLaunchTest, TheLaunchOpensItsMoviesBeforeTheFirstWindowStepAndWiresTheWindowsToTheShell) {
    const fs::path& movie = test::movie(Movie::noAudio);
    {
        ApplicationLaunch launch({movie.filename().string()}, movie.parent_path(), address());
        ASSERT_EQ(launch.instance().role(), ApplicationInstance::Role::primary);
        EXPECT_FALSE(launch.forwarded());
        EXPECT_EQ(launch.delegate(), nullptr);
        launch.finishLaunching();
        AppDelegate* delegate = launch.delegate();
        ASSERT_NE(delegate, nullptr);

        // The movie given at launch has its window; the first-window step
        // found it and made no other.
        ASSERT_EQ(WindowController::controllers().size(), 1u);
        EXPECT_EQ(content(0)->sourceUrl(), movie);
        MainWindow& window = *WindowController::controllers().front()->window();

        // The window carries the menu's commands, which reach the delegate.
        ASSERT_NE(applicationCommand(window, "openDocument"), nullptr);
        applicationCommand(window, "openDocument")->trigger();
        ASSERT_EQ(delegate->openPanels().size(), 1u);
        delegate->openPanels().front()->dialog()->reject();
        applicationCommand(window, "openPreferences")->trigger();
        ASSERT_NE(delegate->preferencesController(), nullptr);
        QWidget* preferences = delegate->preferencesController()->window();
        EXPECT_TRUE(preferences->isVisible());
        EXPECT_NE(applicationCommand(*preferences, "quit"), nullptr);
        EXPECT_EQ(preferences->contextMenuPolicy(), Qt::DefaultContextMenu);

        // The window layer's road to the preferences opens them on the pane it names.
        openPreferences("fcpxdest");
        EXPECT_EQ(delegate->preferencesController()->selectedPane()->identifier(), "fcpxdest");

        // A later launch hands its movie over; the window it gets has the commands too.
        const auto later = test::runProcessServingEvents(
            {QF_QUILLFRAME, movie.string()},
            {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(later.status, 0) << later.error;
        ASSERT_TRUE(test::processEventsUntil([] { return WindowController::controllers().size() == 2; }));
        EXPECT_EQ(content(1)->sourceUrl(), movie);
        EXPECT_NE(applicationCommand(*WindowController::controllers().back()->window(), "quit"), nullptr);
    }

    // The shutdown closed the windows, dropped the road to the preferences
    // and gave the bus name up.
    EXPECT_TRUE(WindowController::controllers().empty());
    openPreferences("accounts");  // does nothing now
    const auto bus = SessionBus::connect(address());
    ASSERT_NE(bus, nullptr);
    EXPECT_FALSE(bus->nameHasOwner(QStringLiteral("com.brindlewick.quillframe")));
}

TEST_F(ApplicationLaunchTest, TheShutdownDeletesTheTemporaryMovieOfWindowsStillOpen) {
    const fs::path temporary = Services::tempDirURL().value() / "quillframe-handed over.mov";
    for (const std::size_t windows : {1u, 2u}) {
        SCOPED_TRACE("windows showing it: " + std::to_string(windows));
        terminations = 0;
        {
            ApplicationLaunch launch({}, fs::current_path(), address());
            launch.finishLaunching();
            ASSERT_EQ(WindowController::controllers().size(), 1u);
            fs::copy_file(test::movie(Movie::noAudio), temporary, fs::copy_options::overwrite_existing);
            content(0)->openVideo(temporary, true);
            // Opened again: an ordinary movie in a second window.
            if (windows == 2) launch.delegate()->openFile(temporary);
            ASSERT_EQ(WindowController::controllers().size(), windows);
            EXPECT_EQ(content(windows - 1)->sourceUrl(), temporary);
            EXPECT_EQ(terminations, 0);
        }
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_TRUE(WindowController::controllers().empty());
    }
}

TEST_F(ApplicationLaunchTest, AWindowOpenedBeforeTheMigrationTakesTheMigratedLastAccount) {
    // An earlier version's settings: two accounts, the last one chosen "bob".
    using Dict = PropertyValue::Dictionary;
    const auto account = [](const char* name) {
        return Dict{{"screenName", name}, {"key", std::string(name) + "-key"}, {"secret", "s"}};
    };
    const fs::path old = *applicationGroupContainer() / oldSettingsPath;
    fs::create_directories(old.parent_path());
    ASSERT_FALSE(writePropertyList(
        old, PropertyValue(Dict{{"accounts", PropertyValue::Array{account("alice"), account("bob")}},
                                {"lastAccount", "bob"}})));
    const auto settings = UserDefaults::standard();
    settings->removeObject("accounts");
    settings->removeObject("lastAccount");

    // The first launch opens a movie: its window comes before the migration.
    const fs::path& movie = test::movie(Movie::noAudio);
    {
        ApplicationLaunch launch({movie.string()}, fs::current_path(), address());
        launch.finishLaunching();
        ASSERT_EQ(WindowController::controllers().size(), 1u);
        ASSERT_NE(content(0)->currentTwitterAccount, nullptr);
        EXPECT_EQ(content(0)->currentTwitterAccount->screenName, "bob");
        EXPECT_EQ(settings->stringForKey("lastAccount"), "bob");
        EXPECT_EQ(Twitter::loadAccounts().size(), 2u);
    }
    settings->removeObject("accounts");
    settings->removeObject("lastAccount");
}

TEST_F(ApplicationLaunchTest, AccountsTheInstanceOfAnotherSessionStoresOrRemovesReachTheWindows) {
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice")});
    UserDefaults::standard()->set("lastAccount", "alice");
    const auto menu = [](const MainViewController& window) {
        QStringList titles;
        for (QAction* item : window.accountsMenu->actions()) titles << item->text();
        return titles;
    };
    {
        ApplicationLaunch launch({}, fs::current_path(), address());
        launch.finishLaunching();
        ASSERT_EQ(WindowController::controllers().size(), 1u);
        const auto window = content(0);
        ASSERT_NE(window->currentTwitterAccount, nullptr);

        // The other session's instance, in a process of its own, shares the settings.
        test::SharedFilesPeer other;
        EXPECT_EQ(other.ask("store carol"), "done");
        EXPECT_TRUE(test::processEventsUntil([&] {
            return menu(*window) == QStringList{"alice", "carol", "Add Twitter Account..."};
        })) << menu(*window).join(", ").toStdString();
        EXPECT_EQ(window->currentTwitterAccount->screenName, "alice");

        EXPECT_EQ(other.ask("remove alice"), "done");
        EXPECT_TRUE(test::processEventsUntil([&] {
            return window->currentTwitterAccount && window->currentTwitterAccount->screenName == "carol";
        }));
        EXPECT_EQ(menu(*window), (QStringList{"carol", "Add Twitter Account..."}));
        EXPECT_EQ(screenNames(Twitter::loadAccounts()), std::vector<std::string>{"carol"});
    }
    Twitter::saveAccounts({});
    UserDefaults::standard()->removeObject("lastAccount");
}

TEST_F(ApplicationLaunchTest, AMovieTheRunningInstanceQuitWithoutTakingOpensInTheLaunchOnce) {
    // The running instance (see tests/platform/qt/bus/instance_peer.cpp)
    // gives the name up and ends when the launch hands it the movie.
    const auto running = test::ChildProcess::start({QF_INSTANCE_PEER, "vanish"}, bus.environment());
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->readLine(), "owned");

    const fs::path& movie = test::movie(Movie::noAudio);
    {
        ApplicationLaunch launch({movie.string()}, fs::current_path(), address());
        ASSERT_EQ(launch.instance().role(), ApplicationInstance::Role::primary);
        launch.finishLaunching();
        test::processPendingEvents();
        ASSERT_EQ(WindowController::controllers().size(), 1u);
        EXPECT_EQ(content(0)->sourceUrl(), movie);
    }
    EXPECT_EQ(running->readLine(), "open " + fileURLForPath(movie));
    EXPECT_EQ(running->readLine(), std::nullopt);
    EXPECT_EQ(running->waitForExit(), 0);
}

// What ended runs left in the temporary folder (a crash cut an export short)
// goes before anything of this launch is there, whether or not the launch owns
// the name on its bus: the folder of an instance that has ended, and what no
// instance locks once it is old and no process has it open. Another instance
// may be at work in the same folder, also one of another session bus: its
// folder, locked while it runs, stays, and so does this process's own.
TEST_F(ApplicationLaunchTest, TheLaunchClearsTheTemporaryFolderOfWhatEndedRunsLeft) {
    const fs::path folder = applicationTemporaryDirectory().value();
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(1);
    const QString cases[] = {address(), QStringLiteral("unix:path=/nonexistent/quillframe-bus")};
    for (const QString& busAddress : cases) {
        SCOPED_TRACE(busAddress.toStdString());
        fs::remove_all(folder);
        test::makeDatedItems(folder, {{"cut-short.mp4", old},
                                      {"in-use.mp4", old},
                                      {"instance-ended/.lock", old},
                                      {"instance-ended/cut-short.mp4", old},
                                      {"instance-running/.lock", old},
                                      {"instance-running/export.mp4", old}});
        std::ifstream inUse(folder / "in-use.mp4");
        ASSERT_TRUE(inUse.is_open());
        const FileDescriptor running(
            ::open((folder / "instance-running/.lock").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(running.get(), LOCK_EX | LOCK_NB), 0);
        const fs::path own = Services::tempDirURL().value();
        test::makeDatedItems(own, {{"export.mp4", old}});
        const std::string ownName = own.filename().string();
        {
            ApplicationLaunch launch({}, fs::current_path(), busAddress);
            launch.finishLaunching();
            EXPECT_EQ(test::folderContents(folder),
                      (std::set<std::string>{"in-use.mp4", "instance-running", "instance-running/.lock",
                                             "instance-running/export.mp4", ownName, ownName + "/.lock",
                                             ownName + "/export.mp4"}));
        }
        EXPECT_TRUE(WindowController::controllers().empty());
    }
}

}  // namespace
}  // namespace qf
