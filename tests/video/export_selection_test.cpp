// A selection exported from every container the player plays: each output
// frame at time t shows the source frame on show at the selection's start
// plus t, so that the first and last are the ones on show at the handles,
// and the sound comes with it, in step. The counted movies name each of
// their frames in a grey band and beep at every second; ffprobe reads the
// source's frame times, the ffmpeg command line the export's pictures, and
// both sounds, the source's cut by the command line itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

// A source's frames as ffprobe reads them.
struct SourceFrames {
    std::vector<double> starts;  // presentation times in order, seconds from the container's start
    double pictureEnd = 0;       // where the last one ends (at the rate of the two before)
    // A container rounds times to its ticks: half a tick, at most 1 ms.
    double rounding = 0;
};

SourceFrames sourceFrames(const std::filesystem::path& file) {
    const nlohmann::json probed = test::probe(file);
    const double origin = test::number(probed["format"].value("start_time", nlohmann::json("0")));
    SourceFrames frames;
    for (const double time : test::videoTiming(file).frameTimes) {
        frames.starts.push_back(time - origin);
    }
    if (frames.starts.size() >= 2) {
        const auto last = frames.starts.end() - 1;
        frames.pictureEnd = *last + (*last - *(last - 1));
    }
    const double tick = test::rate(test::firstStream(probed, "video")["time_base"].get<std::string>());
    frames.rounding = std::min(tick / 2, 1e-3);
    return frames;
}

// The frame on show at `time`: the last one starting at or before it, the
// first before any.
int frameOnShowAt(const SourceFrames& source, double time) {
    const auto after = std::upper_bound(source.starts.begin(), source.starts.end(), time + source.rounding);
    return after == source.starts.begin() ? 0 : static_cast<int>(after - source.starts.begin()) - 1;
}

// The frame whose start is nearest `time`.
std::size_t frameNearest(const SourceFrames& source, double time) {
    const auto nearest =
        std::min_element(source.starts.begin(), source.starts.end(),
                         [time](double a, double b) { return std::abs(a - time) < std::abs(b - time); });
    return static_cast<std::size_t>(nearest - source.starts.begin());
}

struct Container {
    Movie movie;
    const char* name;
    const char* what;
    // Whether the export keeps the source's rate (29.97 becomes 29).
    bool sameRate = true;
};

class ExportSelection : public testing::TestWithParam<Container> {};

TEST_P(ExportSelection, ShowsTheFramesOnShowAtItsTimesWithItsSound) {
    const Container& container = GetParam();
    const std::filesystem::path& file = test::movie(container.movie);
    const SourceFrames source = sourceFrames(file);
    ASSERT_GT(source.starts.size(), 140u) << container.what;
    const double duration = media::Asset::make(file)->duration().seconds();

    // The handles on frames' starts, as the strip puts them, but at the
    // movie's start and end.
    const double second = source.starts[frameNearest(source, 2.0)];
    const double fourth = source.starts[frameNearest(source, 4.0)];
    struct Selection {
        const char* what;
        double start, end;
    };
    const Selection selections[] = {{"from the start", 0.0, second},
                                    {"from the middle", second, fourth},
                                    {"to the end", fourth, duration}};
    for (const Selection& selection : selections) {
        SCOPED_TRACE(std::string(container.what) + ", " + selection.what);
        const double length = selection.end - selection.start;
        const test::Exported e =
            test::exportMovie(container.movie,
                              {media::MediaTime::makeWithSeconds(selection.start, 1'000'000),
                               media::MediaTime::makeWithSeconds(length, 1'000'000)},
                              "selection.mp4");
        ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;

        // The picture: frame by frame the one on show at the start plus its time.
        const test::VideoTiming timing = test::videoTiming(e.file);
        const std::vector<double> levels = test::bandLevels(e.file);
        ASSERT_FALSE(levels.empty()) << "a picture";
        ASSERT_EQ(levels.size(), timing.frameTimes.size());
        EXPECT_NEAR(timing.frameTimes.front(), 0.0, 1e-6);
        // Every frame that begins before the end handle (or the end of the
        // source's last picture, where the sound goes on after it).
        const double frameDuration = timing.duration / static_cast<double>(timing.frameTimes.size());
        const double shownLength = std::min(selection.end, source.pictureEnd) - selection.start;
        EXPECT_GE(timing.duration, shownLength - 1e-3);
        EXPECT_LT(timing.duration, shownLength + frameDuration);
        std::vector<int> shown;
        std::ostringstream wrong;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            const int expected = frameOnShowAt(source, selection.start + timing.frameTimes[k]);
            shown.push_back(test::countedFrame(levels[k], expected));
            if (shown.back() != expected) {
                wrong << " output frame " << k << " at " << timing.frameTimes[k] << " s shows "
                      << shown.back() << ", not " << expected << ";";
            }
        }
        EXPECT_EQ(wrong.str(), "");
        EXPECT_EQ(shown.front(), frameOnShowAt(source, selection.start));
        if (container.sameRate) {
            // The last frame that starts before the end handle.
            const auto last =
                std::lower_bound(source.starts.begin(), source.starts.end(), selection.end - source.rounding);
            EXPECT_EQ(shown.back(), static_cast<int>(last - source.starts.begin()) - 1);
        }

        // The sound: the selection's length, its beeps where the source has them.
        const nlohmann::json audio = test::firstStream(e.probed, "audio");
        ASSERT_TRUE(audio.is_object()) << "sound";
        EXPECT_NEAR(test::number(audio["duration"]), length, 0.025);
        const std::optional<double> ours = test::beepOnset("-i " + test::quoted(e.file));
        std::ostringstream cut;
        cut << "-ss " << selection.start << " -i " << test::quoted(file) << " -t " << length;
        const std::optional<double> theirs = test::beepOnset(cut.str());
        ASSERT_TRUE(ours && theirs);
        EXPECT_NEAR(*ours, *theirs, 0.002);
    }
}

// Named for the test's list: letters and digits only.
std::string nameOf(const testing::TestParamInfo<Container>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    EveryContainer, ExportSelection,
    testing::Values(Container{Movie::counted, "TransportStream", "MPEG-TS from 1.48 s"},
                    Container{Movie::countedInterlaced, "InterlacedTransportStream", "interlaced MPEG-TS"},
                    Container{Movie::countedLate, "TransportStreamFromNearZero", "MPEG-TS from 0.06 s"},
                    Container{Movie::countedMP4, "Mpeg4", "MPEG-4"},
                    Container{Movie::countedMOV, "QuickTime", "QuickTime"},
                    Container{Movie::countedMKV, "Matroska", "Matroska at 30 fps"},
                    Container{Movie::countedWebM, "WebM", "WebM"},
                    Container{Movie::countedNTSC, "Mpeg4At2997", "MPEG-4 at 29.97 fps", false}),
    nameOf);

TEST(ExportSelection, APictureThatShowsNothingInTheSelectionFailsTheExport) {
    // The movie's picture ends at 2 s; its sound goes on to 6 s.
    const test::Exported e =
        test::exportMovie(Movie::pictureEndsEarly, test::seconds(3, 2), "no-picture.mp4");
    ASSERT_TRUE(e.outcome.ended);
    ASSERT_TRUE(e.outcome.failure) << "sound alone is no export of a movie with a picture";
    EXPECT_FALSE(std::filesystem::exists(e.file));
    // A selection the picture reaches exports.
    const test::Exported reached =
        test::exportMovie(Movie::pictureEndsEarly, test::seconds(1, 2), "picture.mp4");
    ASSERT_FALSE(reached.outcome.failure) << reached.outcome.failure->message;
    EXPECT_TRUE(test::firstStream(reached.probed, "video").is_object());
}

}  // namespace
}  // namespace qf
