// Holding an export back: it stops between two samples, goes on where it
// stopped, and a cancel still ends it.

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

// The processor time the process has taken so far.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Long enough for a hold that does not work to show: an export of the fixture
// reports many times in it.
constexpr std::chrono::seconds kStillness{1};

TEST(ExportHold, AHeldExportStopsAndGoesOnWhereItStoppedOrEndsWhenCancelled) {
    struct Case {
        const char* name;
        float holdAt;  // progress at which the hold starts; < 0: before the export starts
        bool cancel;   // the hold ends in a cancel, else in letting go
    };
    const Case cases[] = {
        {"held-before-start", -1, false},
        {"held-midway", 0.3f, false},
        {"cancelled-while-held-before-start", -1, true},
        {"cancelled-while-held-midway", 0.3f, true},
    };
    const double length = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::rampMP4)));
        test::configureForService(*session, {MediaTime::zero(), MediaTime::makeWithSeconds(length, 600)});
        auto recorder = std::make_shared<test::ProgressRecorder>();
        std::weak_ptr<AssetExportSession> weak = session;
        std::atomic<bool> held{c.holdAt < 0};
        if (c.holdAt < 0) session->setHeldBack(true);
        recorder->hook = [&, weak](float progress) {
            if (progress >= c.holdAt && !held.exchange(true)) {
                if (auto s = weak.lock()) s->setHeldBack(true);
            }
        };
        session->setDelegate(recorder);
        test::CompletionProbe probe;
        const auto out = test::outputPath(std::string(c.name) + ".mp4");
        session->exportAsynchronously(out, probe.handler());

        // Held: no end, and at most the sample under way when the hold came.
        for (int waited = 0; waited < 60'000 && !held; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(held);
        EXPECT_EQ(probe.wait(kStillness).completions, 0);
        const std::size_t reportsWhenHeld = recorder->values().size();
        const double processorBefore = processorSeconds();
        EXPECT_EQ(probe.wait(kStillness).completions, 0);
        EXPECT_EQ(recorder->values().size(), reportsWhenHeld);
        // Nothing asks the held export for samples over and over meanwhile:
        // the process is all but idle (a spinning worker takes the whole span).
        EXPECT_LT(processorSeconds() - processorBefore, 0.5);
        if (c.holdAt < 0) {
            EXPECT_EQ(reportsWhenHeld, 0U);
        } else {
            ASSERT_FALSE(recorder->values().empty());
            EXPECT_LT(recorder->values().back(), 0.5f);
        }

        if (c.cancel) {
            session->cancelExport();
            ASSERT_TRUE(test::waitUntilReset(session.get()));
            EXPECT_EQ(probe.calls(), 0);
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        session->setHeldBack(false);
        const auto outcome = probe.wait();
        ASSERT_TRUE(outcome.ended);
        ASSERT_FALSE(outcome.failure) << outcome.failure->message;
        EXPECT_EQ(probe.calls(), 1);
        // Every frame of the selection, once each, in order.
        const test::VideoTiming timing = test::videoTiming(out);
        EXPECT_EQ(timing.frameTimes.size(), static_cast<std::size_t>(length * 30));
        for (std::size_t i = 1; i < timing.frameTimes.size(); ++i) {
            EXPECT_LT(timing.frameTimes[i - 1], timing.frameTimes[i]);
        }
        EXPECT_NEAR(timing.duration, length, 0.05);
    }
}

}  // namespace
}  // namespace qf
