#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "support/temp_home.h"
#include "support/temp_home_environment.h"

namespace {

// The offscreen platform, when no other platform (or option) is asked for,
// with one screen of a common desktop's 1920 × 1080 at 96 dpi (the
// platform's own default is 800 × 600).
void useDesktopSizedScreen() {
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    if (asked && std::string_view(asked) != "offscreen") return;
    const std::filesystem::path config = qf::test::TempHome::path() / "offscreen-screens.json";
    std::ofstream(config)
        << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

}  // namespace

// The main of the interface tests: a private home, an application on the
// offscreen platform (one desktop-sized screen) unless another is asked for,
// the main queue driven by the Qt event loop, then the tests.
int main(int argc, char** argv) {
    qf::test::TempHome::install();
    useDesktopSizedScreen();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        // Qt takes the user's locale; numbers in libraries stay in the C form.
        std::setlocale(LC_NUMERIC, "C");
        qf::MainQueueBridge bridge;
        ::testing::AddGlobalTestEnvironment(new qf::test::TempHomeEnvironment);  // gtest takes ownership
        result = RUN_ALL_TESTS();
    }
    qf::shutdownDispatch();
    return result;
}
