// Pressing send to the tweet, for a 30-second 1080p30 movie with stereo
// sound, in a main window on the offscreen platform, against the loopback
// fake service (its processing answers "pending, check after 1 s", then
// "succeeded"). The export of the selection starts with the press (any
// export the rating started is replaced), so the time splits into the
// export (press to the prepared file), the logon check with the chunked
// upload (to FINALIZE) and the processing wait with the tweet (FINALIZE to
// the posted tweet). Meanwhile a 2 ms timer on the GUI thread measures the
// longest time the thread kept it waiting (the longest stall a user would
// feel) during the export and after it, and how the thread spent that stall:
// working, or ready to run with no processor free. No peer
// program does this job; the figures stand on their own.
//   qf_send_bench [benchmark options]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <clocale>
#include <mutex>
#include <optional>
#include <string>

#include "accounts/twitter.h"
#include "gui/run_until.h"
#include "gui/stall_meter.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player_view.h"
#include "support/media_upload/fake_media_service.h"
#include "support/qt/event_loop.h"
#include "support/qt/recording_sheet_presenter.h"
#include "support/temp_home.h"
#include "video/bench_clip.h"
#include "window/hourglass_button.h"
#include "window/main_view_controller.h"
#include "window/storyboard.h"
#include "window/window_controller.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qf;
using bench::keepLongest;
using bench::runUntil;
using bench::Stall;
using bench::StallMeter;

constexpr int movieSeconds = 30;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Run {
    bool ok = false;
    Clock::duration exportTime{}, uploadTime{}, processingTime{}, total{};
    // During the export, and from its end to the tweet.
    Stall exportStall, sendStall;
    std::size_t bytes = 0;
};

test::MediaUploadScript processingForASecond() {
    test::ProcessingStep pending;
    pending.state = "pending";
    pending.checkAfterSecs = 1;
    test::ProcessingStep succeeded;
    succeeded.state = "succeeded";
    succeeded.progressPercent = 100;
    test::MediaUploadScript script;
    script.finalizeProcessing = pending;
    script.statusSteps = {succeeded};
    return script;
}

Run sendOnce(const fs::path& movie) {
    test::FakeMediaService service(processingForASecond());
    service.service().addConsumer(std::string(Twitter::consumerKey()),
                                  std::string(Twitter::consumerSecret()));
    service.service().addToken("1234-bench", "bench-secret");
    service.service().routeStatic("GET", "/1.1/account/settings.json", 200, R"({"screen_name": "bench"})");
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("1234-bench", "bench-secret", "bench")});

    // The uploader logs "Finalizing" as it sends FINALIZE (its own queue).
    std::mutex mutex;
    std::optional<Clock::time_point> finalizing;
    const ScopedSystemLogSink log([&](std::string_view line) {
        std::lock_guard lock(mutex);
        if (line == "Finalizing" && !finalizing) finalizing = Clock::now();
    });

    Run run;
    auto window = WindowController::createMainViewController();
    window->openVideo(movie, false);
    // Rated, shown at the movie's size, its first export done: a window
    // that a user would press send in.
    if (!runUntil(
            [&] {
                return *window->videoPrepared && window->outlets.avPlayerView &&
                       window->outlets.avPlayerView->isVisible();
            },
            std::chrono::minutes(5))) {
        return run;
    }
    window->outlets.messageField->setPlainText(QStringLiteral("Thirty seconds, sent from the benchmark"));

    StallMeter stalls;
    std::optional<Clock::time_point> prepared;
    const Subscription preparedAt = window->videoPrepared.observe([&](bool done) {
        if (!done || prepared) return;
        prepared = Clock::now();
        run.exportStall = stalls.take();
    });
    stalls.start();
    const Clock::time_point pressed = Clock::now();
    window->prepareVideoForTwitter();
    window->outlets.sendButton->click();
    const bool sent = runUntil([&] { return *window->sent; }, std::chrono::minutes(10));
    const Clock::time_point tweeted = Clock::now();
    run.sendStall = stalls.take();
    stalls.stop();
    run.bytes = service.backend().reassembled().size();
    {
        std::lock_guard lock(mutex);
        run.ok = sent && prepared && finalizing;
        if (run.ok) {
            run.exportTime = *prepared - pressed;
            run.uploadTime = *finalizing - *prepared;
            run.processingTime = tweeted - *finalizing;
            run.total = tweeted - pressed;
        }
    }
    WindowController::setControllers({});
    test::processPendingEvents();
    return run;
}

void BM_SendA30Second1080pMovie(benchmark::State& state) {
    const fs::path movie = bench::benchClip(bench::defaultClipFolder(), movieSeconds);
    double exportTotal = 0, uploadTotal = 0, processingTotal = 0, bytes = 0;
    Stall exportStall, sendStall;
    for (auto _ : state) {
        const Run run = sendOnce(movie);
        if (!run.ok) {
            state.SkipWithError("the send did not complete");
            return;
        }
        state.SetIterationTime(seconds(run.total));
        exportTotal += seconds(run.exportTime);
        uploadTotal += seconds(run.uploadTime);
        processingTotal += seconds(run.processingTime);
        keepLongest(exportStall, run.exportStall);
        keepLongest(sendStall, run.sendStall);
        bytes = static_cast<double>(run.bytes);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["export_s"] = exportTotal / n;
    state.counters["upload_s"] = uploadTotal / n;
    state.counters["processing_s"] = processingTotal / n;
    state.counters["uploaded_MB"] = bytes / 1e6;
    // Stalls: the longest, then the GUI thread's time on a processor and
    // ready without one during it.
    const auto report = [&state](const std::string& name, const Stall& stall) {
        state.counters[name + "_ms"] = stall.longest;
        state.counters[name + "_running_ms"] = stall.running;
        state.counters[name + "_ready_ms"] = stall.ready;
    };
    report("stall_export", exportStall);
    report("stall_upload", sendStall);
}
BENCHMARK(BM_SendA30Second1080pMovie)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    test::TempHome::install();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        QApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        MainQueueBridge bridge;
        MainStoryboard::setSheetPresenter(std::make_shared<test::RecordingSheetPresenter>());
        WindowController::setTerminator([] {});
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        MainStoryboard::setSheetPresenter(nullptr);
    }
    shutdownDispatch();
    test::TempHome::remove();
    return 0;
}
