// Exact seeks: after a seek to t the picture is the frame shown at t, the
// frame an export of a selection starting at t begins with. The ramp movies'
// luma counts their frames, so a picture tells which frame it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/qt/player/player_fixture.h"
#include "support/qt/event_loop.h"
#include "video/asset_export_session.h"
#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

// The ramp's grey level of frame n as a full-range picture shows it: luma
// 16 + 7n mod 220, on the video scale 16 to 235.
double rampGrey(std::size_t frame) {
    const double luma = 16.0 + static_cast<double>((7 * frame) % 220);
    return (luma - 16.0) * 255.0 / 219.0;
}

// The movie's frames as ffprobe reads them (independent of the player):
// exact presentation times in the stream's time base, and the container's
// start in microseconds, so that "shown at t" is decided without rounding.
class FrameClock {
public:
    explicit FrameClock(const std::filesystem::path& file) {
        const auto probed = test::probe(file);
        startMicros_ = std::llround(std::stod(probed["format"]["start_time"].get<std::string>()) * 1e6);
        const std::string timeBase = test::firstStream(probed, "video")["time_base"].get<std::string>();
        num_ = std::stoll(timeBase.substr(0, timeBase.find('/')));
        den_ = std::stoll(timeBase.substr(timeBase.find('/') + 1));
        const auto packets = nlohmann::json::parse(
            test::run("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of json " + test::quoted(file))
                .output);
        for (const auto& packet : packets["packets"]) pts_.push_back(packet["pts"].get<std::int64_t>());
        std::sort(pts_.begin(), pts_.end());
    }

    std::size_t count() const { return pts_.size(); }
    // Frame n's start in microseconds from the container's start, rounded
    // down or up.
    std::int64_t startMicros(std::size_t n, bool up = false) const {
        const std::int64_t scaled = pts_.at(n) * num_ * 1'000'000 - startMicros_ * den_;
        return scaled / den_ + (up && scaled % den_ != 0 ? 1 : 0);
    }
    // The frame shown at t (µs from the container's start): the last that
    // starts at or before it; the first before the first frame.
    std::size_t shownAt(std::int64_t micros) const {
        std::size_t shown = 0;
        for (std::size_t n = 0; n < pts_.size(); ++n) {
            if (pts_[n] * num_ * 1'000'000 <= (micros + startMicros_) * den_) shown = n;
        }
        return shown;
    }

private:
    std::vector<std::int64_t> pts_;
    std::int64_t num_ = 1;
    std::int64_t den_ = 1;
    std::int64_t startMicros_ = 0;
};

double pictureGrey(test::LoadedMovie& loaded) {
    const QImage image = test::surfaceImage(*loaded.view);
    return test::meanColour(image, image.rect().adjusted(40, 40, -40, -40)).green;
}

TEST(PlayerSeek, ShowsTheFrameShownAtTheTarget) {
    // The transport stream starts at 1.4 s and lands late on plain seeks; the
    // MPEG-4 has B-frames (decode order differs from display order); the
    // variable frame rate defeats any reckoning from the stated rate.
    for (Movie movie : {Movie::rampTS, Movie::rampMP4, Movie::rampVFR}) {
        const auto& file = test::movie(movie);
        SCOPED_TRACE(file.filename().string());
        const FrameClock frames(file);
        ASSERT_GT(frames.count(), 110u);
        test::LoadedMovie loaded = test::loadMovie(file);
        ASSERT_EQ(loaded.player->status().get(), PlayerStatus::readyToPlay);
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
            EXPECT_NEAR(pictureGrey(loaded), rampGrey(frame), 3.5)
                << "frame " << frame << "; its neighbours read " << rampGrey(frame - 1) << " and " << rampGrey(frame + 1);
        }
    }
}

TEST(PlayerSeek, ShowsTheFrameAnExportOfTheSelectionBeginsWith) {
    const auto& file = test::movie(Movie::rampTS);
    test::LoadedMovie loaded = test::loadMovie(file);
    ASSERT_EQ(loaded.player->status().get(), PlayerStatus::readyToPlay);
    for (double t : {2.5, 4.51, 6.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(test::seekAndWait(*loaded.player, t));
        const double shown = pictureGrey(loaded);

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
    ASSERT_EQ(loaded.player->status().get(), PlayerStatus::readyToPlay);
    std::vector<std::pair<int, bool>> ended;
    loaded.player->seek(media::MediaTime::makeWithSeconds(3, 1), [&](bool done) { ended.emplace_back(1, done); });
    loaded.player->seek(media::MediaTime::makeWithSeconds(6, 1), [&](bool done) { ended.emplace_back(2, done); });
    ASSERT_TRUE(test::processEventsUntil([&] { return ended.size() == 2; }));
    test::processPendingEvents();
    EXPECT_EQ(ended, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_NEAR(loaded.player->currentTime().get().seconds(), 6.0, 1.0 / 30);

    // Times outside the movie are clamped into it.
    ASSERT_TRUE(test::seekAndWait(*loaded.player, -5));
    EXPECT_NEAR(pictureGrey(loaded), rampGrey(0), 3.5);
    ASSERT_TRUE(test::seekAndWait(*loaded.player, 500));
    EXPECT_NEAR(pictureGrey(loaded), rampGrey(FrameClock(test::movie(Movie::rampTS)).count() - 1), 3.5);
}

}  // namespace
}  // namespace qf
