// The OpenGL renderer on a real X server (Xvfb, with Mesa's software
// OpenGL): a turned movie stands upright and a widget stacked above the
// view draws over the picture. The view runs in a probe program on a private
// display, since this process's application runs on the offscreen platform.

#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/qt/player/player_fixture.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"

extern char** environ;

namespace qf {
namespace {

// An executable's path found on PATH; empty when it is not there.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// A private X server on a free display, which it picks itself and reports
// through a pipe once it accepts clients (no waiting on a clock). Stopped
// with the fixture.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& xvfb) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        const std::string fd = std::to_string(pipe[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end stays open in the server (dup2 onto itself clears
        // close-on-exec).
        posix_spawn_file_actions_adddup2(&actions, pipe[1], pipe[1]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> arguments = {xvfb, "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(pipe[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe[0]);
        if (!number.empty()) display_ = ":" + number;
    }

    ~XvfbDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(PlayerOpenGL, TurnedMovieStandsUprightUnderAnOverlay) {
    const std::string xvfb = onPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the OpenGL renderer is not tested";
    const XvfbDisplay server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    const auto& movie = test::movie(test::Movie::rotated);
    const auto shot = test::outputPath("shot.png");
    const std::string command = "DISPLAY=" + server.display() + " QT_QPA_PLATFORM=xcb " +
                                test::quoted(QF_PLAYER_OPENGL_PROBE) + " " + test::quoted(movie) + " " +
                                test::quoted(shot);
    const test::CommandResult probe = test::run(command);
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("rendering openGL"), std::string::npos) << probe.output;

    const QImage image = QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(180, 400));
    // The upright picture fills 180 × 320 between bars of 40; compared half
    // by half with the ffmpeg command line's upright rendering.
    const test::RGBFrame upright = test::firstFrame(movie, 180, 320);
    for (const QRect& half : {QRect(8, 70, 164, 110), QRect(8, 210, 164, 110)}) {
        const auto expected = upright.mean(half.left(), half.top() - 40, half.right() + 1, half.bottom() + 1 - 40);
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

}  // namespace
}  // namespace qf
