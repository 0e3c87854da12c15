#pragma once

// The shell's environment for tests of AppDelegate: settings, container and
// share destination in the temporary home, recording windows, movies by their
// ".mov" extension, a scripting model and event manager of the test's own, a
// clock the test sets, and the URL-scheme registration and the sheets recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/scripting/qf_application.h"
#include "app/updates/updater.h"
#include "fresh_shell_state.h"
#include "platform/core/event_manager.h"
#include "platform/core/locations.h"
#include "recording_windows.h"
#include "support/qt/recording_sheet_presenter.h"
#include "support/temp_home.h"

namespace qf::test {

class DelegateFixture : private FreshShellState, public ::testing::Test {
protected:
    AppDelegate::Environment environment() {
        AppDelegate::Environment e;
        e.defaults = defaults;
        e.windows = &windows;
        e.container = [] { return applicationGroupContainer(); };
        e.applicationSupport = [this]() -> std::optional<std::filesystem::path> {
            std::filesystem::create_directories(support);
            return support;
        };
        e.isAcceptableFileType = [](const std::filesystem::path& path) { return path.extension() == ".mov"; };
        e.isRunning = isRunning;
        e.shareDestinationFolder = shareFolder;
        e.applicationPath = "/usr/bin/quillframe";
        e.shortVersion = "1.2.3";
        e.now = [this] { return now; };
        e.registerURLScheme = [this](std::string_view scheme, std::string_view entry) {
            registered.push_back(std::string(scheme) + " " + std::string(entry));
        };
        e.application = &application;
        e.eventManager = &events;
        e.sheets = sheets;
        // No update feed: a packager's build must not reach the real one here.
        e.updater = Updater::make(defaults, "", "1.2.3");
        return e;
    }

    std::unique_ptr<AppDelegate> launch() {
        auto delegate = std::make_unique<AppDelegate>(environment());
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return delegate;
    }

    const std::filesystem::path container = *applicationGroupContainer();
    const std::filesystem::path support = TempHome::path() / "data" / "com.brindlewick.quillframe";
    const std::filesystem::path shareFolder = TempHome::path() / "data" / "ProApps" / "Share Destinations";
    const std::filesystem::path settingsFile =
        TempHome::path() / "config" / "com.brindlewick.quillframe.plist";
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(settingsFile);
    RecordingWindows windows;
    std::vector<std::string> registered;
    std::function<bool(const std::string&)> isRunning;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    QFApplication application;
    EventManager events;
    std::shared_ptr<RecordingSheetPresenter> sheets = std::make_shared<RecordingSheetPresenter>();
};

}  // namespace qf::test
