// Quillframe as a user meets it, under a private X server: the time from
// starting the program to its first painted window, and the memory it holds
// at idle with a 1080p movie loaded; next to the mpv player opening the same
// movie (start to first frame, memory paused on it).
//
// Counters: RSS_MiB and PSS_MiB (proportional: shared libraries split among
// their users) after the process has gone idle. The manual time of the
// memory benchmarks is from start to idle.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "window/x_session.h"

namespace qf::bench {
namespace {

namespace fs = std::filesystem;

XSession& xSession() {
    static XSession session;
    return session;
}

// 1920 × 1080 at 30 frames a second, 10 s, H.264 and AAC.
const fs::path& movie1080p() {
    static const fs::path movie = [] {
        fs::path file = test::TempHome::path() / "movie-1080p.mp4";
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 "
            "-f lavfi -i sine=f=440:r=48000:d=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
            "-c:a aac -shortest '" +
            file.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make the 1080p movie");
        return file;
    }();
    return movie;
}

// How the player draws: OpenGL where the X server offers it (here Mesa's
// software OpenGL), or its software renderer when Qt is told there is none.
enum class Drawing { openGL, software };

test::Environment desktopEnvironment(Drawing drawing = Drawing::openGL) {
    test::Environment environment = {{"DISPLAY", xSession().display()},
                                     {"QT_QPA_PLATFORM", "xcb"},
                                     {"XDG_RUNTIME_DIR", runtimeDirectory().string()},
                                     {"XDG_SESSION_TYPE", "x11"}};
    if (drawing == Drawing::software) environment["QT_XCB_GL_INTEGRATION"] = "none";
    return environment;
}

std::vector<std::string> quillframe(std::vector<std::string> files) {
    files.insert(files.begin(), QF_QUILLFRAME_PATH);
    return files;
}

std::vector<std::string> mpv() {
    return {"mpv", "--no-config", "--pause", "--really-quiet", movie1080p().string()};
}

void timeToFirstContent(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        xSession().watchForWindows();
        const auto start = std::chrono::steady_clock::now();
        const auto child = test::ChildProcess::start(command, desktopEnvironment());
        const auto seconds = child ? xSession().secondsToFirstContent(start) : std::nullopt;
        if (!seconds) {
            state.SkipWithError("no window showed content");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void idleMemory(benchmark::State& state, const std::vector<std::string>& command,
                Drawing drawing = Drawing::openGL) {
    MemoryUse total;
    for (auto _ : state) {
        xSession().watchForWindows();
        const auto start = std::chrono::steady_clock::now();
        const auto child = test::ChildProcess::start(command, desktopEnvironment(drawing));
        if (!child || !xSession().secondsToFirstContent(start)) {
            state.SkipWithError("no window showed content");
            return;
        }
        waitUntilIdle(child->pid());
        const MemoryUse use = memoryOf(child->pid());
        total.residentMiB += use.residentMiB;
        total.proportionalMiB += use.proportionalMiB;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["RSS_MiB"] = total.residentMiB / static_cast<double>(state.iterations());
    state.counters["PSS_MiB"] = total.proportionalMiB / static_cast<double>(state.iterations());
}

void BM_Quillframe_StartToFirstPaintedWindow(benchmark::State& state) {
    timeToFirstContent(state, quillframe({}));
}
void BM_Mpv_StartToFirstFrame(benchmark::State& state) { timeToFirstContent(state, mpv()); }
void BM_Quillframe_IdleEmpty(benchmark::State& state) { idleMemory(state, quillframe({})); }
void BM_Quillframe_IdleWith1080pMovie_OpenGL(benchmark::State& state) {
    idleMemory(state, quillframe({movie1080p().string()}), Drawing::openGL);
}
void BM_Quillframe_IdleWith1080pMovie_Software(benchmark::State& state) {
    idleMemory(state, quillframe({movie1080p().string()}), Drawing::software);
}
void BM_Mpv_IdlePausedOn1080pMovie(benchmark::State& state) { idleMemory(state, mpv()); }

BENCHMARK(BM_Quillframe_StartToFirstPaintedWindow)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpv_StartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quillframe_IdleEmpty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quillframe_IdleWith1080pMovie_OpenGL)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quillframe_IdleWith1080pMovie_Software)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpv_IdlePausedOn1080pMovie)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qf::bench
