// The OpenGL renderer on a real X server (Xvfb, with Mesa's software
// OpenGL): a turned movie stands upright and a widget stacked above the
// view draws over the picture. The view runs in a probe program on a private
// display, since this process's application runs on the offscreen platform.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "platform/qt/player/player_fixture.h"
#include "platform/qt/player/player_view.h"
#include "support/temp_home.h"
#include "support/xvfb_display.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

TEST(PlayerOpenGL, TurnedMovieStandsUprightUnderAnOverlay) {
    if (test::XvfbDisplay::executable().empty()) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the OpenGL renderer is not tested";
    }
    const test::XvfbDisplay server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    const auto& movie = test::movie(test::Movie::rotated);
    const auto shot = test::outputPath("shot.png");
    // The probe's messages go with its output, into a failure's report. It
    // needs no desktop bus (without one, the toolkit would look for one
    // through the X server).
    const std::string command =
        "{ DISPLAY=" + server.display() +
        " QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: " + test::quoted(QF_PLAYER_OPENGL_PROBE) +
        " " + test::quoted(movie) + " " + test::quoted(shot) + " 2>&1; }";
    const test::CommandResult probe = test::run(command);
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("rendering openGL"), std::string::npos) << probe.output;
    // Mesa's OpenGL on Xvfb runs on the processors: left to itself, a view
    // draws with the software renderer there.
    EXPECT_NE(probe.output.find("automatic software"), std::string::npos) << probe.output;
    // Finding that out loads no OpenGL driver into the process: Mesa's
    // rasterizer and its compiler take some 50 MB.
    EXPECT_NE(probe.output.find("no OpenGL driver loaded"), std::string::npos) << probe.output;

    const QImage image = QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(180, 400));
    // The upright picture fills 180 × 320 between bars of 40; compared half
    // by half with the ffmpeg command line's upright rendering.
    const test::RGBFrame upright = test::firstFrame(movie, 180, 320);
    for (const QRect& half : {QRect(8, 70, 164, 110), QRect(8, 210, 164, 110)}) {
        const auto expected =
            upright.mean(half.left(), half.top() - 40, half.right() + 1, half.bottom() + 1 - 40);
        const test::MeanColour drawn = test::meanColour(image, half);
        EXPECT_NEAR(drawn.red, expected[0], 40);
        EXPECT_NEAR(drawn.green, expected[1], 40);
        EXPECT_NEAR(drawn.blue, expected[2], 40);
    }
    // The overlay covers the picture's top edge.
    const test::MeanColour over = test::meanColour(image, QRect(64, 44, 52, 12));
    EXPECT_GT(over.green, 200);
    EXPECT_LT(over.red + over.blue, 40);
}

TEST(PlayerOpenGL, RasterizersOnTheProcessorsAreToldFromGraphicsProcessors) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Apple M1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openGLRendererIsSoftware(c.renderer), c.software) << c.renderer;
    }
}

}  // namespace
}  // namespace qf
