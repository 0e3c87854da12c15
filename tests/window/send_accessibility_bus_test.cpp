// A send as a screen reader on the desktop hears it, through the
// accessibility bus (AT-SPI): the send road's screen-reader test runs again
// in a process of its own, on a private X server with Qt's AT-SPI bridge,
// while this test listens on the accessibility bus. The bridge passes the
// status line's changes on, and says nothing on standard error (it warns of
// each event raised for a control without the interface the event needs, a
// value change of a text, say, and drops it).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/bus/accessibility_bus.h"
#include "support/bus/private_bus.h"
#include "support/qt/event_loop.h"
#include "support/xvfb_display.h"

namespace qf {
namespace {

// What Qt's AT-SPI bridge wrote (its logging category's lines).
std::vector<std::string> bridgeLines(const std::string& error) {
    std::vector<std::string> lines;
    std::istringstream stream(error);
    for (std::string line; std::getline(stream, line);) {
        if (line.find("qt.accessibility") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST(SendOnTheAccessibilityBus, AScreenReaderHearsTheSendAndTheBridgeWarnsOfNothing) {
    if (test::XvfbDisplay::executable().empty()) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): Qt's AT-SPI bridge is not tested";
    }
    if (test::AccessibilityBus::launcher().empty()) {
        GTEST_SKIP() << "at-spi2-core is not installed: Qt's AT-SPI bridge is not tested";
    }
    const test::PrivateBus session;
    ASSERT_FALSE(session.address().empty());
    test::AccessibilityBus accessibility(session);
    ASSERT_TRUE(accessibility.listening());
    const test::XvfbDisplay server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    test::Environment environment = session.environment();
    environment["DISPLAY"] = server.display();
    environment["QT_QPA_PLATFORM"] = "xcb";
    // The desktop's setting that turns the bridge on is not there to read.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    const test::ProcessResult send =
        test::runProcessServingEvents({std::filesystem::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=SendRoadTest.AScreenReaderFollowsTheSend"},
                                      environment, std::chrono::minutes(5));
    EXPECT_EQ(send.status, 0) << send.output;

    EXPECT_EQ(bridgeLines(send.error), std::vector<std::string>());
    const std::vector<std::string> heard = accessibility.insertedTexts();
    for (const char* status : {"Uploading video... 0%", "Waiting for Twitter to process video..."}) {
        EXPECT_NE(std::find(heard.begin(), heard.end(), status), heard.end())
            << status << " not in " << testing::PrintToString(heard);
    }
}

}  // namespace
}  // namespace qf
