// How long a movie takes to reach the user's screen when another program
// hands it to Quillframe ("quillframe FILE", as the file manager starts it):
//  - HandedToTheRunningInstance: Quillframe already runs with a movie in its
//    window; a later launch passes the file over the session bus and ends,
//    and the running instance opens it in a new window;
//  - ColdLaunch: nothing runs; the launch opens the movie itself (the peer:
//    what the hand-off saves).
// Each time runs from the start of "quillframe FILE" to the first paint of
// the movie's picture in the window that shows it, as the UI agent inside the
// showing process reports it ("picture <n>"): the player's first frame,
// which shows before the window grows to the movie's size. The
// counter Titled_ms is the mean time until the window took the movie's name,
// when the movie has arrived and starts loading. The offscreen platform: the
// picture is drawn in software. The movie is 1920 × 1080, H.264.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_main.h"
#include "support/bus/private_bus.h"
#include "support/process.h"
#include "support/ui_agent/driven_application.h"
#include "video/movie_fixtures.h"

namespace qf::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool isPicture(const std::string& line) { return line.starts_with("picture "); }
bool isTitle(const std::string& line) { return line.starts_with("title "); }

// What the showing process reported of a movie on its way, timed from start:
// the window taking the movie's name, then its picture painted ("picture <n>").
struct Arrival {
    std::optional<std::string> picture;  // none: not painted in time
    double titledMilliseconds = 0;
    double seconds = 0;
};

Arrival awaitMovie(test::DrivenApplication& showing, Clock::time_point start) {
    Arrival arrival;
    if (showing.waitFor(isTitle)) {
        arrival.titledMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    arrival.picture = showing.waitFor(isPicture);
    arrival.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return arrival;
}

// The environment of every launch: a private session bus, the offscreen
// platform, and no service to reach (the launch's configuration request
// fails at once on the loopback).
test::Environment launchEnvironment(const test::PrivateBus& bus) {
    test::Environment environment = bus.environment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["QUILLFRAME_SERVICE_URL"] = "http://127.0.0.1:9";
    environment["http_proxy"] = environment["https_proxy"] = "http://127.0.0.1:9";
    return environment;
}

const fs::path& movie() {
    static const fs::path file = test::movie(test::Movie::hd30);
    return file;
}

void BM_HandedToTheRunningInstance(benchmark::State& state) {
    const test::PrivateBus bus;
    const test::Environment environment = launchEnvironment(bus);
    // The running instance, its first window holding a movie: every later
    // movie gets a window of its own.
    const auto running = test::DrivenApplication::start({QF_QUILLFRAME_PATH, movie().string()}, environment);
    if (!running || !running->waitFor(isPicture)) {
        state.SkipWithError("the first instance showed no movie");
        return;
    }
    double titled = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto later = test::ChildProcess::start({QF_QUILLFRAME_PATH, movie().string()}, environment);
        const Arrival arrival = later ? awaitMovie(*running, start) : Arrival{};
        if (!arrival.picture || later->waitForExit() != 0) {
            state.SkipWithError("the movie did not reach the running instance");
            return;
        }
        state.SetIterationTime(arrival.seconds);
        titled += arrival.titledMilliseconds;

        // The new window goes again, as the user closes it: the movie is not
        // sent, so the window asks first.
        state.PauseTiming();
        const std::string window = arrival.picture->substr(std::string_view("picture ").size());
        const bool closed =
            running->command("key Ctrl+W") == "done key Ctrl+W" &&
            running->waitFor([](const std::string& line) { return line.starts_with("shown "); }) &&
            running->command("click Close") == "done click Close" && running->waitFor("hidden " + window);
        state.ResumeTiming();
        if (!closed) {
            state.SkipWithError("the new window would not close");
            return;
        }
    }
    state.counters["Titled_ms"] = titled / static_cast<double>(state.iterations());
}

void BM_ColdLaunch(benchmark::State& state) {
    const test::PrivateBus bus;
    const test::Environment environment = launchEnvironment(bus);
    double titled = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto launched =
            test::DrivenApplication::start({QF_QUILLFRAME_PATH, movie().string()}, environment);
        const Arrival arrival = launched ? awaitMovie(*launched, start) : Arrival{};
        if (!arrival.picture || launched->terminate() != 0) {
            state.SkipWithError("the launch showed no movie");
            return;
        }
        state.SetIterationTime(arrival.seconds);
        titled += arrival.titledMilliseconds;
    }
    state.counters["Titled_ms"] = titled / static_cast<double>(state.iterations());
}

BENCHMARK(BM_HandedToTheRunningInstance)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdLaunch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qf::bench
