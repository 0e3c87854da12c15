// Exact seeks: after a seek to t the picture is the frame shown at t, the
// frame an export of a selection starting at t begins with. The ramp movies'
// luma counts their frames, so a picture tells which frame it is.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/qt/player/player_fixture.h"
#include "support/qt/event_loop.h"
#include "video/asset_export_session.h"
#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

TEST(PlayerSeek, ShowsTheFrameShownAtTheTarget) {
    // The transport stream starts at 1.4 s and lands late on plain seeks; the
    // MPEG-4 has B-frames (decode order differs from display order); the
    // variable frame rate defeats any reckoning from the stated rate.
    for (Movie movie : {Movie::rampTS, Movie::rampMP4, Movie::rampVFR}) {
        const auto& file = test::movie(movie);
        SCOPED_TRACE(file.filename().string());
        const test::FrameClock frames(file);
        ASSERT_GT(frames.count(), 110u);
        test::LoadedMovie loaded = test::loadMovie(file);
        ASSERT_TRUE(test::isReady(*loaded.player));
        // On frame starts and a microsecond either side, inside frames,
        // before the first frame, backwards, across key frames (every 2 s)
        // and at the end.
        const std::size_t last = frames.count() - 1;
        const std::int64_t targets[] = {
            2'500'000,
            frames.startMicros(75, true),
            frames.startMicros(75),
            frames.startMicros(75, true) + 1,
            0,
            frames.startMicros(50) - 2'000,
            frames.startMicros(50) + 2'000,
            frames.startMicros(100) + 16'000,
            frames.startMicros(60, true),
            frames.startMicros(60) - 1,
            1'000'000,
            frames.startMicros(last, true),
            frames.startMicros(last) + 20'000,
        };
        for (std::int64_t micros : targets) {
            SCOPED_TRACE(micros);
            ASSERT_TRUE(test::seekAndWait(*loaded.player, static_cast<double>(micros) / 1e6));
            const std::size_t frame = frames.shownAt(micros);
            // A step to the next frame ends as the engine puts the frame up;
            // the view draws it on its next update.
            test::processEventsUntil(
                [&] { return std::abs(test::pictureGrey(*loaded.view) - test::rampGrey(frame)) < 3.5; },
                std::chrono::seconds(2));
            EXPECT_NEAR(test::pictureGrey(*loaded.view), test::rampGrey(frame), 3.5)
                << "frame " << frame << "; its neighbours read " << test::rampGrey(frame - 1) << " and "
                << test::rampGrey(frame + 1);
        }
    }
}

TEST(PlayerSeek, ShowsTheFrameAnExportOfTheSelectionBeginsWith) {
    const auto& file = test::movie(Movie::rampTS);
    test::LoadedMovie loaded = test::loadMovie(file);
    ASSERT_TRUE(test::isReady(*loaded.player));
    for (double t : {2.5, 4.51, 6.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(test::seekAndWait(*loaded.player, t));
        const double shown = test::pictureGrey(*loaded.view);

        auto session = AssetExportSession::make(loaded.item->asset());
        const media::MediaTimeRange range{media::MediaTime::makeWithSeconds(t, 1'000'000),
                                          media::MediaTime::makeWithSeconds(2, 1)};
        test::configureForService(*session, range);
        const auto out = test::outputPath("selection.mp4");
        const test::ExportOutcome outcome = test::exportAndWait(session, out);
        ASSERT_TRUE(outcome.ended && !outcome.failure);
        EXPECT_NEAR(test::firstFrameLuma(out), shown, 3.5);
    }
}

TEST(PlayerSeek, LaterSeekTakesOverAndCompletionsRunOnce) {
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::rampTS));
    ASSERT_TRUE(test::isReady(*loaded.player));
    std::vector<std::pair<int, bool>> ended;
    loaded.player->seek(media::MediaTime::makeWithSeconds(3, 1),
                        [&](bool done) { ended.emplace_back(1, done); });
    loaded.player->seek(media::MediaTime::makeWithSeconds(6, 1),
                        [&](bool done) { ended.emplace_back(2, done); });
    ASSERT_TRUE(test::processEventsUntil([&] { return ended.size() == 2; }));
    test::processPendingEvents();
    EXPECT_EQ(ended, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_NEAR(loaded.player->currentTime().get().seconds(), 6.0, 1.0 / 30);

    // Times outside the movie are clamped into it.
    ASSERT_TRUE(test::seekAndWait(*loaded.player, -5));
    EXPECT_NEAR(test::pictureGrey(*loaded.view), test::rampGrey(0), 3.5);
    ASSERT_TRUE(test::seekAndWait(*loaded.player, 500));
    EXPECT_NEAR(test::pictureGrey(*loaded.view),
                test::rampGrey(test::FrameClock(test::movie(Movie::rampTS)).count() - 1), 3.5);
}

}  // namespace
}  // namespace qf
