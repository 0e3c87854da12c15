// Quillframe as a user meets it, next to the mpv player, under a private X
// server (Xvfb, Mesa's software OpenGL): one run prints the whole table.
//
//   qf_window_bench [--rounds N] [--cores LIST] [--seconds S] [--movies FOLDER]
//                   [--quillframe PROGRAM]
//                   [--only empty|first|opening|playback|trimming]
//
// Both programs run pinned to the same processors (LIST, taskset's syntax,
// default 1-3); this program and the X server run on the others. Each round
// runs every measurement once for each program, the two in turn (which goes
// first alternates), and the table shows medians with the smallest and the
// largest value of the rounds.
//
// The movies (1080p and 4K of 20 s, and a two-hour 720p one for the opening;
// made once in FOLDER, by default in the system's temporary folder, and
// kept) carry a band whose colours no window draws and whose
// blocks spell the frame number (marked_movie.h), so that what is measured
// is what reaches the X server:
//  - first picture: from the start of the program to the first change of one
//    of its windows that shows the band (both drawing paths: a desktop with
//    OpenGL, which on Xvfb is Mesa's rasterizer on the processors, where
//    mpv is told to use it and Quillframe chooses its software renderer by
//    itself; and a desktop without, Quillframe's software renderer against
//    mpv's X11 output);
//  - the empty window: Quillframe started without a movie, to its first
//    window showing anything (mpv has no such window);
//  - memory: resident 5 s after the first picture (Quillframe's export is
//    under way then), the peak, and resident once the program has gone idle
//    (Quillframe's export over, mpv paused);
//  - playback: 2 s after the first picture, playback starts (Quillframe: a
//    click on the picture and Space, as a user would, through the UI agent;
//    mpv: its IPC socket), and for the span every change of the window is
//    read back: the frames not shown are those due in the span (30 a second)
//    whose number never reached the screen, whether dropped or late because
//    playback fell behind. Quillframe's export runs meanwhile.
//  - trimming: 2 s after the first picture of the 4K movie, 20 presses 500 ms
//    apart, on the start handle (Right) and, in another run, on the end
//    handle (Left), as a user would (a click on the handle, then the key,
//    through the UI agent) while the export is under way, next to mpv's
//    frame steps (its "." key from the first frame and its "," key from the
//    last, through its IPC socket): from each press to
//    its new frame on the screen (median and slowest of the 20), the peak
//    resident memory and the most threads (trimming_steps.h). Software
//    drawing only: Quillframe draws in software on Xvfb either way, and mpv's
//    X11 output steps faster than its software OpenGL.
// mpv shows the picture at 1280 × 720, the size Quillframe's window gives a
// 16:9 movie on the 1280 × 1024 screen; the widths measured are printed.
// PROGRAM (by default the quillframe built beside this program) lets another
// build be measured the same way.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "platform/core/dispatch.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/ui_agent/driven_application.h"
#include "window/marked_movie.h"
#include "window/trimming_steps.h"
#include "window/window_bench_support.h"
#include "window/x_session.h"

namespace qf::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The two-hour movie: a 720p movie of kMovieSeconds copied end to end.
constexpr int kLongMovieCopies = 2 * 3600 / kMovieSeconds;

// Where the movies are kept between runs: the system's temporary folder, as
// it is before the private home takes TMPDIR over.
const fs::path& defaultMovieFolder() {
    static const fs::path folder = fs::temp_directory_path() / "quillframe-window-bench";
    return folder;
}

// Waits until the program is idle, then reads what it holds.
MemoryUse settledMemory(int pid) {
    waitUntilIdle(pid, std::chrono::seconds(240));
    return memoryOf(pid);
}

void measureEmptyWindow(const Setup& setup, Table& table) {
    xSession().watchForWindows();
    const auto start = Clock::now();
    std::unique_ptr<test::ChildProcess> child;
    {
        const Pinned pinned(setup.measuredCores);
        child = test::ChildProcess::start({setup.quillframe.string()}, desktopEnvironment(Drawing::openGL));
    }
    const auto seconds = child ? xSession().secondsToFirstContent(start) : std::nullopt;
    if (seconds) table["start → empty window shown (no movie)"][Program::quillframe].add(*seconds * 1000);
}

// Opens the movie, times its first picture and reads the memory.
void measureOpening(const Setup& setup, Program program, const std::string& movie, Drawing drawing,
                    Table& table) {
    const fs::path& file = setup.movies.at(movie);
    const std::string suffix = ", " + movie + ", " + nameOf(drawing);
    xSession().watchForWindows();
    const auto start = Clock::now();
    std::unique_ptr<test::ChildProcess> child;
    {
        const Pinned pinned(setup.measuredCores);
        child =
            test::ChildProcess::start(program == Program::quillframe
                                          ? std::vector<std::string>{setup.quillframe.string(), file.string()}
                                          : mpvCommand(drawing, file),
                                      desktopEnvironment(drawing));
    }
    const auto sighting = child ? xSession().waitForFirstPicture(start) : std::nullopt;
    if (!sighting) {
        std::fprintf(stderr, "%s showed no picture%s\n",
                     program == Program::quillframe ? "quillframe" : "mpv", suffix.c_str());
        return;
    }
    table["start → first picture" + suffix][program].add(sighting->seconds * 1000);
    if (!setup.memory) return;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(sighting->seconds + 5)));
    table["resident 5 s after the picture" + suffix][program].add(memoryOf(child->pid()).residentMiB);
    const MemoryUse settled = settledMemory(child->pid());
    table["start → idle (Quillframe: export done)" + suffix][program].add(secondsSince(start));
    table["peak resident memory" + suffix][program].add(settled.peakMiB);
    table["resident when idle (export done, mpv paused)" + suffix][program].add(settled.residentMiB);
}

// The frames of a marked movie due in the span of playback.
int framesDue(std::chrono::milliseconds span) {
    return static_cast<int>(std::lround(static_cast<double>(span.count()) / 1000 * kMarkedFrameRate));
}

// Plays the movie from its first frame, 2 s after its first picture (while
// Quillframe's export runs), and counts the frames that reach the screen.
void measurePlayback(const Setup& setup, Program program, const std::string& movie, Drawing drawing,
                     Table& table) {
    const fs::path& file = setup.movies.at(movie);
    const std::string suffix = ", " + movie + ", " + nameOf(drawing);
    const fs::path socket = test::TempHome::path() / "mpv-socket";
    Launched launched = launchWithMovie(setup, program, file, drawing, socket);
    const auto& sighting = launched.sighting;
    if (!sighting) return;
    const auto& quillframe = launched.quillframe;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto band = xSession().findBand(sighting->window);
    if (!band) {
        std::fprintf(stderr, "no band found for playback%s\n", suffix.c_str());
        return;
    }
    table["picture width in playback (pixels)" + suffix][program].add(band->right - band->left);
    const XSession::Playback playback = xSession().watchPlayback(
        sighting->window, *band,
        [&] {
            if (quillframe) {
                for (const char* command : {"click Player", "type Space"}) {
                    const auto answer = quillframe->command(command);
                    if (!answer || !answer->starts_with("done")) {
                        std::fprintf(stderr, "quillframe did not take \"%s\": %s\n", command,
                                     answer ? answer->c_str() : "no answer");
                    }
                }
            } else {
                sendToMpv(socket, R"({"command": ["set_property", "pause", false]})");
            }
        },
        setup.span);
    if (playback.seen == 0) {
        std::fprintf(stderr, "no frames seen in playback%s\n", suffix.c_str());
        return;
    }
    const std::string span = std::to_string(setup.span.count() / 1000) + " s";
    table["frames not shown of the " + std::to_string(framesDue(setup.span)) + " due in " + span +
          " of playback (export under way)" + suffix][program]
        .add(std::max(0, framesDue(setup.span) - playback.seen));
    table["frames seen in " + span + " of playback" + suffix][program].add(playback.seen);
}

void printTable(const Table& table, const std::vector<std::string>& order, int rounds) {
    std::printf(
        "\n| measured (median, min–max of %d rounds) | Quillframe | mpv | ratio |\n|---|---|---|---|\n",
        rounds);
    for (const std::string& row : order) {
        const auto found = table.find(row);
        if (found == table.end()) continue;
        const bool memory =
            row.find("resident") != std::string::npos || row.find("peak") != std::string::npos;
        const bool time = row.starts_with("start") || row.starts_with("press");
        const char* unit = memory ? "MB" : time ? (row.find("idle") != std::string::npos ? "s" : "ms") : "";
        const int decimals = row.find("idle (") != std::string::npos && time ? 1 : 0;
        std::string cells[2] = {"—", "—"};
        for (const Program program : {Program::quillframe, Program::mpv}) {
            const auto series = found->second.find(program);
            if (series != found->second.end()) {
                cells[program == Program::quillframe ? 0 : 1] = series->second.text(unit, decimals);
            }
        }
        std::string ratio = "—";
        const auto ours = found->second.find(Program::quillframe);
        const auto peer = found->second.find(Program::mpv);
        if (ours != found->second.end() && peer != found->second.end() && peer->second.median() > 0) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", ours->second.median() / peer->second.median());
            ratio = buffer;
        }
        std::printf("| %s | %s | %s | %s |\n", row.c_str(), cells[0].c_str(), cells[1].c_str(),
                    ratio.c_str());
    }
    std::fflush(stdout);
}

int run(int argc, char** argv) {
    int rounds = 5;
    std::string cores = "1-3";
    double seconds = 10;
    fs::path folder = defaultMovieFolder();
    fs::path quillframe = QF_QUILLFRAME_PATH;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--cores") cores = argv[i + 1];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        if (option == "--movies") folder = argv[i + 1];
        if (option == "--quillframe") quillframe = argv[i + 1];
        if (option == "--only") only = argv[i + 1];
    }
    auto wanted = [&only](std::string_view part) {
        return only.empty() || only == part || (only == "first" && part == "opening");
    };
    Setup setup;
    setup.quillframe = quillframe;
    setup.memory = only != "first";
    setup.measuredCores = parseCores(cores);
    setup.span = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    // This program, the X server and ffmpeg keep off the measured processors.
    const cpu_set_t others = otherCores(setup.measuredCores);
    sched_setaffinity(0, sizeof others, &others);
    std::printf("making the movies in %s (once)\n", folder.c_str());
    std::filesystem::create_directories(folder);
    const fs::path log = folder / "programs.log";
    programLog() = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::fflush(stdout);
    setup.movies["1080p"] = makeMarkedMovie({1920, 1080, kMovieSeconds, "1080p"}, folder);
    setup.movies["4K"] = makeMarkedMovie({3840, 2160, kMovieSeconds, "4K"}, folder);
    setup.movies["2-hour"] = makeMarkedMovie({1280, 720, kMovieSeconds, "720p", kLongMovieCopies}, folder);
    if (xSession().display().empty()) return 1;
    std::printf("X server %s; measured programs on processors %s (their errors in %s); %d rounds\n",
                xSession().display().c_str(), cores.c_str(), log.c_str(), rounds);

    Table table;
    const std::vector<Drawing> drawings = {Drawing::openGL, Drawing::software};
    const std::vector<std::string> movies = {"1080p", "4K", "2-hour"};
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d\n", round + 1, rounds);
        std::fflush(stdout);
        // Which program goes first alternates from round to round.
        const std::vector<Program> order = round % 2 == 0
                                               ? std::vector<Program>{Program::quillframe, Program::mpv}
                                               : std::vector<Program>{Program::mpv, Program::quillframe};
        if (wanted("empty")) measureEmptyWindow(setup, table);
        for (const std::string& movie : movies) {
            for (const Drawing drawing : drawings) {
                if (!wanted("opening")) continue;
                for (const Program program : order) measureOpening(setup, program, movie, drawing, table);
            }
        }
        for (const Drawing drawing : drawings) {
            if (!wanted("playback")) continue;
            for (const Program program : order) measurePlayback(setup, program, "4K", drawing, table);
        }
        if (wanted("trimming")) {
            for (const Handle handle : {Handle::start, Handle::end}) {
                for (const Program program : order) measureTrimming(setup, program, handle, table);
            }
        }
    }

    std::vector<std::string> rows = {"start → empty window shown (no movie)"};
    for (const char* row :
         {"start → first picture", "resident 5 s after the picture", "peak resident memory",
          "resident when idle (export done, mpv paused)", "start → idle (Quillframe: export done)"}) {
        for (const std::string& movie : movies) {
            for (const Drawing drawing : drawings) {
                rows.push_back(std::string(row) + ", " + movie + ", " + nameOf(drawing));
            }
        }
    }
    const std::string span = std::to_string(setup.span.count() / 1000) + " s";
    const std::string due = std::to_string(framesDue(setup.span));
    for (const char* row : {"frames not shown of the {due} due in {} of playback (export under way)",
                            "frames seen in {} of playback", "picture width in playback (pixels)"}) {
        for (const Drawing drawing : drawings) {
            std::string name = row;
            if (const std::size_t at = name.find("{due}"); at != std::string::npos) name.replace(at, 5, due);
            if (const std::size_t at = name.find("{}"); at != std::string::npos) name.replace(at, 2, span);
            rows.push_back(name + ", 4K, " + nameOf(drawing));
        }
    }
    for (const std::string& row : trimmingRows()) rows.push_back(row);
    printTable(table, rows, rounds);
    return 0;
}

}  // namespace
}  // namespace qf::bench

int main(int argc, char** argv) {
    // The movies stay in the system's temporary folder, not the private one.
    qf::bench::defaultMovieFolder();
    qf::test::TempHome::install();
    const int status = qf::bench::run(argc, argv);
    qf::shutdownDispatch();
    qf::test::TempHome::remove();
    return status;
}
