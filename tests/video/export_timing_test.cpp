// The timing of exported video: one picture per frame duration of the
// composition, each lasting that long, whatever the source's rate. Checked
// with ffprobe.

#include <gtest/gtest.h>

#include <cmath>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

struct TimingCase {
    Movie movie;
    // The source's nominal rate lies in [minRate, maxRate), which the
    // composition turns into `frames` per second.
    float minRate, maxRate;
    int frames;
    double length;  // seconds exported
    double start = 0;
};

std::string describe(const TimingCase& c) {
    return test::movie(c.movie).filename().string() + " from " + std::to_string(c.start) + " s";
}

// Exports the case's selection and reads the result's video timing.
test::VideoTiming exportTiming(const TimingCase& c, const std::string& name) {
    const auto asset = media::Asset::make(test::movie(c.movie));
    const auto video = asset->tracksWithMediaType(media::MediaType::video);
    EXPECT_EQ(video.size(), 1u) << describe(c);
    if (video.size() == 1) {
        EXPECT_GE(video[0].nominalFrameRate, c.minRate) << describe(c);
        EXPECT_LT(video[0].nominalFrameRate, c.maxRate) << describe(c);
    }
    const test::Exported e = test::exportMovie(c.movie, test::seconds(c.start, c.length), name, false);
    EXPECT_FALSE(e.outcome.failure) << describe(c) << ": " << e.outcome.failure->message;
    return test::videoTiming(e.file);
}

TEST(ExportTiming, EveryFrameLastsOneFrameDuration) {
    // 29.97 and 23.976 truncate to 29 and 23; 60 is capped at 40; below one
    // frame per second counts as 30.
    const TimingCase cases[] = {
        {Movie::ntsc, 23.9f, 24.0f, 23, 1.0}, {Movie::ntsc30, 29.9f, 30.0f, 29, 2.0},
        {Movie::pal, 25.0f, 25.1f, 25, 2.0},  {Movie::fps60, 59.9f, 60.1f, 40, 2.0},
        {Movie::slow, 0.4f, 0.6f, 30, 4.0},
    };
    for (const auto& c : cases) {
        const test::VideoTiming timing = exportTiming(c, "every-frame.mp4");
        ASSERT_GT(timing.packets, 0u) << describe(c);
        EXPECT_EQ(timing.frameTimes.size(), timing.packets)
            << describe(c) << ": every packet written must decode to a frame";
        // The track lasts exactly its frames: the last one as long as the others.
        EXPECT_NEAR(timing.duration, static_cast<double>(timing.packets) / c.frames, 1e-3) << describe(c);
    }
}

TEST(ExportTiming, ConstantRateThroughGapsAndSlowSources) {
    const TimingCase cases[] = {
        // 30 fps for a second, then 15: the average, 45 frames over 1.93 s, gives 23.
        {Movie::variableRate, 23.0f, 24.0f, 23, 1.9},
        // Frame 10 is an empty chunk: frame 9 shows for two frame durations.
        {Movie::aviRepeatFrame, 25.0f, 25.1f, 25, 2.0},
        // A picture every two seconds, shown at 30 frames per second; also a
        // selection inside one picture, which ends before the next begins.
        {Movie::slow, 0.4f, 0.6f, 30, 4.0},
        {Movie::slow, 0.4f, 0.6f, 30, 1.0, 0.5},
    };
    for (const auto& c : cases) {
        const test::VideoTiming source = test::videoTiming(test::movie(c.movie));
        double longest = 0;
        for (std::size_t i = 1; i < source.frameTimes.size(); ++i) {
            longest = std::max(longest, source.frameTimes[i] - source.frameTimes[i - 1]);
        }
        ASSERT_GT(longest, 1.5 / c.frames)
            << describe(c) << ": the source must leave slots without a picture";

        const test::VideoTiming timing = exportTiming(c, "constant-rate.mp4");
        const std::vector<double>& times = timing.frameTimes;
        ASSERT_FALSE(times.empty()) << describe(c);
        EXPECT_NEAR(times.front(), 0.0, 1e-6) << describe(c);
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_NEAR(times[i] - times[i - 1], 1.0 / c.frames, 1e-4)
                << describe(c) << ": between frames " << i - 1 << " and " << i;
        }
        // One frame for every frame duration of the selection.
        EXPECT_EQ(static_cast<long>(times.size()), std::lround(c.length * c.frames)) << describe(c);
        EXPECT_NEAR(timing.duration, c.length, 0.5 / c.frames) << describe(c);
    }
}

}  // namespace
}  // namespace qf
