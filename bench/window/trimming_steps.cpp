#include "window/trimming_steps.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "support/temp_home.h"
#include "support/ui_agent/driven_application.h"
#include "window/marked_movie.h"

namespace qf::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPresses = 20;
constexpr auto kPressInterval = std::chrono::milliseconds(500);
// From the first picture to the first press: the export is under way by then.
constexpr auto kBeforePresses = std::chrono::seconds(2);
// After the last frame, while the threads are still counted, until the peak
// memory is read.
constexpr auto kAfterPresses = std::chrono::seconds(5);

std::string caseName(Handle handle) {
    return handle == Handle::start ? "start handle, Right" : "end handle, Left";
}

// mpv's frame step the same way: "." forward from the first frame, ","
// back from the last.
const char* mpvKey(Handle handle) { return handle == Handle::start ? "." : ","; }

std::string row(const std::string& measured, Handle handle) {
    return measured + ", 4K, " + std::to_string(kPresses) + " presses (Quillframe: " + caseName(handle) +
           "; mpv: " + mpvKey(handle) + ")";
}

}  // namespace

std::vector<std::string> trimmingRows() {
    std::vector<std::string> rows;
    for (const Handle handle : {Handle::start, Handle::end}) {
        for (const char* measured : {"press → new frame, median", "press → new frame, slowest",
                                     "peak resident memory while trimming", "threads while trimming, most"}) {
            rows.push_back(row(measured, handle));
        }
    }
    return rows;
}

void measureTrimming(const Setup& setup, Program program, Handle handle, Table& table) {
    const fs::path& file = setup.movies.at("4K");
    const fs::path socket = test::TempHome::path() / "mpv-socket";
    const Drawing drawing = Drawing::software;
    Launched launched = launchWithMovie(setup, program, file, drawing, socket);
    const auto& sighting = launched.sighting;
    if (!sighting) return;
    const auto& quillframe = launched.quillframe;
    const int pid = launched.pid();
    std::this_thread::sleep_for(kBeforePresses);
    const auto band = xSession().findBand(sighting->window);
    if (!band) {
        std::fprintf(stderr, "no band found for trimming\n");
        return;
    }
    if (quillframe) {
        const std::string name = handle == Handle::start ? "Start of selection" : "End of selection";
        const auto answer = quillframe->command("click " + name);
        if (!answer || !answer->starts_with("done")) {
            std::fprintf(stderr, "quillframe did not take the click on the %s\n", name.c_str());
            return;
        }
    }

    XSession::Steps steps;
    steps.count = kPresses;
    steps.interval = kPressInterval;
    // A frame may come long after its press: the last ones wait for it.
    steps.timeout = std::chrono::seconds(30);
    // The picture shows the movie's first frame: the start handle and mpv's
    // "." step on from it. The end handle stands at the end of the last
    // frame: its first press shows the frame before that one; mpv's ","
    // steps back from the last frame, where a seek puts it first.
    const int lastFrame = kMovieSeconds * kMarkedFrameRate - 1;
    if (handle == Handle::start) {
        const std::optional<int> shown = xSession().frameOnShow(sighting->window, *band);
        if (!shown) return;
        steps.first = *shown + 1;
    } else if (quillframe) {
        steps.first = lastFrame - 1;
        steps.direction = -1;
    } else {
        const std::string last = std::to_string(static_cast<double>(lastFrame) / kMarkedFrameRate);
        sendToMpv(socket, R"({"command": ["seek", ")" + last + R"(", "absolute+exact"]})");
        // The seek decodes from the key frame before the last frame.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (xSession().frameOnShow(sighting->window, *band) != lastFrame) {
            if (std::chrono::steady_clock::now() > until) {
                std::fprintf(stderr, "mpv did not show the last frame\n");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        steps.first = lastFrame - 1;
        steps.direction = -1;
    }
    int threads = 0;
    const auto seconds = xSession().watchSteps(
        sighting->window, *band, steps,
        [&](int) {
            if (quillframe) {
                quillframe->process().writeLine(handle == Handle::start ? "type Right" : "type Left");
            } else {
                sendToMpv(socket, std::string(R"({"command": ["keypress", ")") + mpvKey(handle) + R"("]})");
            }
        },
        [&] { threads = std::max(threads, memoryOf(pid).threads); });
    for (const auto until = Clock::now() + kAfterPresses; Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        threads = std::max(threads, memoryOf(pid).threads);
    }
    const MemoryUse memory = memoryOf(pid);

    std::vector<double> milliseconds;
    for (const auto& value : seconds) {
        if (value) milliseconds.push_back(*value * 1000);
    }
    if (milliseconds.size() != seconds.size()) {
        std::fprintf(stderr, "%s: %zu of %d presses showed no new frame\n", quillframe ? "quillframe" : "mpv",
                     seconds.size() - milliseconds.size(), kPresses);
    }
    if (!milliseconds.empty()) {
        table[row("press → new frame, median", handle)][program].add(medianOf(milliseconds));
        table[row("press → new frame, slowest", handle)][program].add(
            *std::max_element(milliseconds.begin(), milliseconds.end()));
    }
    table[row("peak resident memory while trimming", handle)][program].add(memory.peakMiB);
    table[row("threads while trimming, most", handle)][program].add(threads);
}

}  // namespace qf::bench
