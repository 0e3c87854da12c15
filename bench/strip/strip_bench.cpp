// The trimming strip's pictures of a 140-second 1080p30 movie (the longest
// selection), 40 pixels high, at the 16 places of a 1280-pixel window's
// track:
//  1. next to the ffmpeg command line making pictures the same way (key
//     frames decoded alone with the loop filter skipped, scaled by area, as
//     RGBA, two decoding threads): one input for each place, seeking to its
//     time and giving its first picture; and, for scale, one pass over the
//     whole movie giving every key frame's picture. Whole processes from
//     start to exit, run alternately, each pinned with taskset to the same
//     two processors;
//  2. in the interface on the offscreen platform: a player view in trimming
//     mode, and a main window (which also exports the selection meanwhile),
//     from the movie's first picture on show, when the strip asks for its
//     pictures, to the last picture in; with the GUI thread's longest stall
//     meanwhile (2 ms precise timer) and while the movie opened before it.
//   qf_strip_bench [--runs N] [--cores LIST]
// A child run of the first part:
//   qf_strip_bench --generate <movie> <places> <height>

#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/run_until.h"
#include "gui/stall_meter.h"
#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/strip_thumbnails.h"
#include "platform/qt/player/trim_strip.h"
#include "support/process.h"
#include "support/qt/event_loop.h"
#include "support/qt/recording_sheet_presenter.h"
#include "support/temp_home.h"
#include "video/bench_clip.h"
#include "video/media/asset.h"
#include "video/media/thumbnail_generator.h"
#include "window/main_view_controller.h"
#include "window/storyboard.h"
#include "window/window_controller.h"

namespace {

using namespace qf;
using Clock = std::chrono::steady_clock;

constexpr int movieSeconds = 140;
constexpr int pictureHeight = 40;  // the strip's track at a device pixel ratio of 1
// The places of a 1280-pixel window's track: 1126 / (40 × 16 / 9).
constexpr int places = 16;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Spread {
    double median = 0;
    double least = 0;
    double most = 0;
};

Spread spread(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void print(const char* name, const Spread& s, const char* unit) {
    std::printf("  %-44s %7.1f %s  (%.1f to %.1f)\n", name, s.median, unit, s.least, s.most);
}

// The child run: the strip's request, without the interface.
int generateOnce(const std::string& movie, int count, int height) {
    const double duration = media::Asset::make(movie)->duration().seconds();
    const std::vector<media::MediaTime> times = StripThumbnails::timesFor(duration, count);
    int pictures = 0;
    bool done = false;
    bool failed = false;
    {
        auto generator = media::ThumbnailGenerator::start(
            movie, times, height, DispatchQueue::main(), [&](const media::Thumbnail&) { ++pictures; },
            [&](const std::optional<media::MediaError>& failure) {
                failed = failure.has_value();
                done = true;
            });
        RunLoop::runUntil([&] { return done; }, std::chrono::minutes(2));
    }
    shutdownDispatch();
    std::printf("pictures %d\n", pictures);
    return done && !failed && pictures == count ? 0 : 1;
}

const std::string peerOptions = "-threads 2 -skip_frame nokey -skip_loop_filter all";
const std::string peerOutput =
    " -an -vf scale=-2:" + std::to_string(pictureHeight) + ":flags=area,format=rgba -f rawvideo -y /dev/null";

// One input for each place, seeking to the key frame at or before its time.
std::string peerByPlaces(const std::string& movie) {
    const double duration = media::Asset::make(movie)->duration().seconds();
    std::string inputs;
    std::string outputs;
    for (int place = 0; place < places; ++place) {
        inputs.append(" -ss ").append(std::to_string((place + 0.5) * duration / places));
        inputs.append(" -noaccurate_seek ").append(peerOptions).append(" -i '").append(movie).append("'");
        outputs.append(" -map ").append(std::to_string(place)).append(":v -frames:v 1").append(peerOutput);
    }
    return "ffmpeg -nostdin -v error" + inputs + outputs;
}

// Every key frame in one pass.
std::string peerWhole(const std::string& movie) {
    return "ffmpeg -nostdin -v error " + peerOptions + " -i '" + movie + "' -fps_mode passthrough" +
           peerOutput;
}

void compareWithPeer(const std::string& self, const std::string& movie, const std::string& cores, int runs) {
    std::printf("whole processes pinned to processors %s, %d runs each, alternately\n", cores.c_str(), runs);
    const std::vector<std::vector<std::string>> commands = {
        {"taskset", "-c", cores, self, "--generate", movie, std::to_string(places),
         std::to_string(pictureHeight)},
        {"taskset", "-c", cores, "sh", "-c", peerByPlaces(movie)},
        {"taskset", "-c", cores, "sh", "-c", peerWhole(movie)},
    };
    std::vector<std::vector<double>> times(commands.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Clock::time_point start = Clock::now();
            const test::ProcessResult result = test::runProcess(commands[i], {}, std::chrono::minutes(2));
            if (result.status != 0) {
                std::printf("  run %d of command %zu failed: %s\n", run, i, result.error.c_str());
                return;
            }
            times[i].push_back(milliseconds(Clock::now() - start));
        }
    }
    print("quillframe's thumbnail generator", spread(times[0]), "ms");
    print("ffmpeg, an input seeking to each place", spread(times[1]), "ms");
    print("ffmpeg, every key frame of the movie", spread(times[2]), "ms");
}

// One strip's pictures, timed from the request to the last picture.
struct StripRun {
    bool ok = false;
    double readyMs = 0;
    bench::Stall opening;   // from the view's show to the request
    bench::Stall pictures;  // from the request to the last picture
};

// Watches strip() from the start: the request, the last picture, the stalls.
StripRun measure(const std::function<TrimStrip*()>& strip, const std::function<void()>& start) {
    StripRun run;
    bench::StallMeter meter;
    QElapsedTimer clock;
    std::optional<qint64> requested;
    meter.onTick = [&] {
        TrimStrip* s = strip();
        if (!s) return;
        if (!requested && s->thumbnails().requested()) {
            requested = clock.nsecsElapsed();
            run.opening = meter.take();
        }
        if (requested && !run.ok && s->thumbnails().complete()) {
            run.readyMs = static_cast<double>(clock.nsecsElapsed() - *requested) / 1e6;
            run.pictures = meter.take();
            run.ok = s->thumbnails().count() > 0;
        }
    };
    clock.start();
    meter.start();
    start();
    bench::runUntil([&] { return run.ok; }, std::chrono::minutes(2));
    meter.stop();
    return run;
}

StripRun inPlayerView(const std::string& movie) {
    PlayerView view(nullptr, PlayerView::Rendering::software);
    view.resize(1280, 720);
    auto player = Player::make(PlayerItem::make(movie));
    view.setPlayer(player);
    if (!bench::runUntil([&] { return player->status().get() == PlayerStatus::readyToPlay; },
                         std::chrono::minutes(1)) ||
        !view.beginTrimming([](TrimResult) {})) {
        return {};
    }
    auto* strip = view.findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    return measure([strip] { return strip; }, [&] { view.show(); });
}

StripRun inMainWindow(const std::string& movie) {
    auto window = WindowController::createMainViewController();
    const StripRun run = measure(
        [&]() -> TrimStrip* {
            PlayerView* view = window->outlets.avPlayerView;
            return view ? view->findChild<TrimStrip*>(QStringLiteral("trimStrip")) : nullptr;
        },
        [&] { window->openVideo(movie, false); });
    WindowController::setControllers({});
    test::processPendingEvents();
    return run;
}

void reportInterface(const char* name, StripRun (*once)(const std::string&), const std::string& movie,
                     int runs) {
    std::vector<double> ready;
    std::vector<double> stalls;
    bench::Stall longest;
    bench::Stall opening;
    for (int run = 0; run < runs; ++run) {
        const StripRun result = once(movie);
        if (!result.ok) {
            std::printf("  %s: failed\n", name);
            return;
        }
        ready.push_back(result.readyMs);
        stalls.push_back(result.pictures.longest);
        bench::keepLongest(longest, result.pictures);
        bench::keepLongest(opening, result.opening);
    }
    std::printf("%s\n", name);
    print("pictures ready after the first picture", spread(ready), "ms");
    print("GUI thread's longest stall meanwhile", spread(stalls), "ms");
    std::printf("  %-44s %7.1f ms  (%.1f on a processor, %.1f waiting for one)\n",
                "longest stall of all runs", longest.longest, longest.running, longest.ready);
    std::printf("  %-44s %7.1f ms\n", "longest stall while the movie opened", opening.longest);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--generate" && argc == 5)
        return generateOnce(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));

    int runs = 7;
    std::string cores = "2,3";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--cores") cores = argv[i + 1];
    }
    // Made once and kept, outside the private home below.
    const std::string movie = bench::benchClip(bench::defaultClipFolder(), movieSeconds).string();
    std::printf("movie: %s (1920 x 1080, 30 fps, %d s); pictures %d pixels high\n\n", movie.c_str(),
                movieSeconds, pictureHeight);
    std::vector<char> self(4096);
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    compareWithPeer(length > 0 ? std::string(self.data(), static_cast<std::size_t>(length)) : argv[0], movie,
                    cores, runs);

    test::TempHome::install();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's accounts reach no service.
    setenv("QUILLFRAME_SERVICE_URL", "http://127.0.0.1:9", 1);
    {
        QApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        MainQueueBridge bridge;
        MainStoryboard::setSheetPresenter(std::make_shared<test::RecordingSheetPresenter>());
        WindowController::setTerminator([] {});
        std::printf("\nin the interface (offscreen, software rendering), %d runs each\n", runs);
        reportInterface("player view 1280 x 720 in trimming mode", &inPlayerView, movie, runs);
        reportInterface("main window, exporting the selection meanwhile", &inMainWindow, movie, runs);
        MainStoryboard::setSheetPresenter(nullptr);
    }
    shutdownDispatch();
    test::TempHome::remove();
    return 0;
}
