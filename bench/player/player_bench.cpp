// The player's benchmark: playback of a 1080p30 movie (frames presented per
// second, dropped and late frames) with software rendering (offscreen) and
// OpenGL (Mesa on a private Xvfb display), and the time to the first frame
// and the resident memory with the movie loaded, next to the mpv command
// line (mpv --no-config) on the same display.
//   qf_player_bench [--seconds S] [--runs N]
// Each measurement runs in a child process (this program in a child mode),
// so that memory and start-up are measured per process:
//   qf_player_bench --open <software|openGL> <movie>
//   qf_player_bench --play <software|openGL> <movie> <seconds>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "player/child_process.h"
#include "player/player_probe.h"
#include "support/xvfb_display.h"
#include "video/bench_clip.h"

namespace {

using qf::bench::ChildProcess;

struct Opened {
    double firstFrameMs = 0;
    long residentKB = 0;
    bool ok = false;
};

// Starts the command, waits for the line that marks the first frame, then
// one more second for the memory to settle, and reads it.
Opened measureOpening(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const std::string& firstFrameText) {
    ChildProcess child(argv, environment);
    Opened opened;
    const auto line = child.waitForLine(firstFrameText, std::chrono::seconds(60));
    if (!line) return opened;
    opened.firstFrameMs = std::chrono::duration<double, std::milli>(line->arrived - child.started()).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    opened.residentKB = child.residentKilobytes();
    opened.ok = opened.residentKB > 0;
    return opened;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void reportOpening(const char* name, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& firstFrameText, int runs) {
    std::vector<double> times;
    std::vector<double> memory;
    for (int run = 0; run < runs; ++run) {
        const Opened opened = measureOpening(argv, environment, firstFrameText);
        if (!opened.ok) {
            std::printf("%-34s failed\n", name);
            return;
        }
        times.push_back(opened.firstFrameMs);
        memory.push_back(static_cast<double>(opened.residentKB) / 1024);
    }
    std::printf("%-34s first frame %7.0f ms   resident %6.1f MB   (median of %d)\n", name, median(times),
                median(memory), runs);
}

void reportPlayback(const char* name, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, double seconds) {
    ChildProcess child(argv, environment);
    const auto line = child.waitForLine("playback ", std::chrono::seconds(static_cast<long>(seconds) + 120));
    child.wait();
    std::printf("%-34s %s\n", name, line ? line->text.c_str() : "failed");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--open" && argc == 4) return qf::bench::openAndIdle(argv[2], argv[3]);
    if (mode == "--play" && argc == 5) return qf::bench::playFor(argv[2], argv[3], std::atof(argv[4]));

    double seconds = 10;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string self = argv[0];
    const std::string movie = qf::bench::benchClip().string();
    const qf::test::XvfbDisplay server;
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (Debian package xvfb)\n");
        return 1;
    }
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
    const std::vector<std::string> onXvfb = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.display()};
    std::printf("movie: %s (1920 x 1080, 30 fps); view 1280 x 720\n\n", movie.c_str());

    std::printf("playback for %.0f s\n", seconds);
    const std::string span = std::to_string(seconds);
    reportPlayback("  software (offscreen)", {self, "--play", "software", movie, span}, offscreen, seconds);
    reportPlayback("  OpenGL (Mesa, Xvfb)", {self, "--play", "openGL", movie, span}, onXvfb, seconds);

    std::printf("\nopening, to the first frame, then resident memory 1 s later\n");
    reportOpening("  quillframe player, software", {self, "--open", "software", movie}, offscreen,
                  "first-frame", runs);
    reportOpening("  quillframe player, OpenGL", {self, "--open", "openGL", movie}, onXvfb, "first-frame",
                  runs);
    const std::vector<std::string> mpv = {"mpv", "--no-config", "--pause", "--msg-level=all=no,cplayer=v"};
    // mpv passes over software OpenGL (Mesa on Xvfb) unless told to use it.
    auto peer = [&](const char* output) {
        std::vector<std::string> command = mpv;
        command.push_back(std::string("--vo=") + output);
        if (std::string_view(output) == "gpu") command.emplace_back("--gpu-sw=yes");
        command.push_back(movie);
        return command;
    };
    reportOpening("  mpv --no-config --vo=x11", peer("x11"), onXvfb, "first video frame", runs);
    reportOpening("  mpv --no-config --vo=gpu", peer("gpu"), onXvfb, "first video frame", runs);
    return 0;
}
