// The arithmetic under the trimming strip and the seeks: frame starts on a
// steady rate, the track's mapping of times to pixels, how far handles may
// move, and the time texts.

#include <gtest/gtest.h>

#include "platform/qt/player/frame_timing.h"
#include "platform/qt/player/time_text.h"
#include "platform/qt/player/trim_geometry.h"

namespace qf {
namespace {

TEST(FrameTiming, FrameStartsOnASteadyRate) {
    // The ramp transport stream: the first frame at 21.333 ms, 30 a second.
    const double first = 0.021333;
    struct Case {
        double t;
        double shownStart;  // start of the frame shown at t
        double next;
        double previous;
    };
    const Case cases[] = {
        {0.0, first, first + 1.0 / 30, first},    // before the first frame: the first
        {first, first, first + 1.0 / 30, first},  // on the first frame
        {first + 2.5, first + 2.5, first + 76.0 / 30, first + 74.0 / 30},         // on frame 75's start
        {first + 2.5 - 1e-6, first + 74.0 / 30, first + 2.5, first + 73.0 / 30},  // a microsecond before it
        {first + 2.51, first + 2.5, first + 76.0 / 30, first + 74.0 / 30},        // inside frame 75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(frame_timing::frameStartAtOrBefore(c.t, first, 30), c.shownStart, 1e-9);
        EXPECT_NEAR(frame_timing::nextFrameStart(c.t, first, 30), c.next, 1e-9);
        EXPECT_NEAR(frame_timing::previousFrameStart(c.t, first, 30), c.previous, 1e-9);
    }
    // Without a rate a time stands for itself.
    EXPECT_EQ(frame_timing::frameStartAtOrBefore(1.234, 0, 0), 1.234);
    EXPECT_EQ(frame_timing::nextFrameStart(1.234, 0, 0), 1.234);
    // NTSC rates, whose frame starts the floating point rounds: frame 1000
    // of 30000/1001 starts at 33.3666… s.
    const double ntsc = 30000.0 / 1001;
    const double frame1000 = 1000 * 1001.0 / 30000;
    EXPECT_NEAR(frame_timing::frameStartAtOrBefore(frame1000, 0, ntsc), frame1000, 1e-9);
    EXPECT_NEAR(frame_timing::frameStartAtOrBefore(frame1000 - 1e-6, 0, ntsc), 999 * 1001.0 / 30000, 1e-9);
}

TEST(TrimGeometry, TrackMapsTimesToPixelsAndBack) {
    const TrimTrack track{20, 600, 150};
    EXPECT_EQ(track.xForTime(0), 20);
    EXPECT_EQ(track.xForTime(150), 620);
    EXPECT_EQ(track.xForTime(140), 20 + 600 * 140.0 / 150);
    EXPECT_EQ(track.xForTime(-3), 20) << "clamped";
    EXPECT_EQ(track.xForTime(900), 620);
    EXPECT_EQ(track.timeForX(320), 75);
    EXPECT_EQ(track.timeForX(0), 0);
    EXPECT_EQ(track.timeForX(10'000), 150);
    // A track without room or a movie without length never divides by zero.
    EXPECT_EQ((TrimTrack{20, 0, 150}).timeForX(40), 0);
    EXPECT_EQ((TrimTrack{20, 600, 0}).xForTime(3), 20);
}

TEST(TrimGeometry, HandlesStayInTheMovieAndAFrameApart) {
    const TrimSelection selection{10.0, 0.1, 2.0, 6.0};
    EXPECT_EQ(selection.reverseFor(3.0), 3.0);
    EXPECT_EQ(selection.reverseFor(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(selection.reverseFor(8.0), 5.9);
    EXPECT_EQ(selection.forwardFor(7.0), 7.0);
    EXPECT_EQ(selection.forwardFor(12.0), 10.0);
    EXPECT_DOUBLE_EQ(selection.forwardFor(1.0), 2.1);
    EXPECT_EQ(selection.playHeadFor(1.0), 2.0);
    EXPECT_EQ(selection.playHeadFor(4.0), 4.0);
    EXPECT_EQ(selection.playHeadFor(9.0), 6.0);
    // A movie shorter than the minimum length keeps both handles inside it.
    const TrimSelection tiny{0.02, 0.02, 0.0, 0.02};
    EXPECT_EQ(tiny.reverseFor(0.01), 0.0);
    EXPECT_EQ(tiny.forwardFor(0.0), 0.02);
}

TEST(TimeText, MinutesSecondsAndTenths) {
    const std::pair<double, const char*> plain[] = {
        {0, "0:00"}, {5.9, "0:05"}, {65, "1:05"}, {600, "10:00"}, {3725, "1:02:05"}, {-2, "0:00"},
    };
    for (const auto& [seconds, text] : plain) EXPECT_EQ(timeText(seconds).toStdString(), text) << seconds;
    const std::pair<double, const char*> tenths[] = {
        {0.96, "0:00.9"},
        {140, "2:20.0"},
        {139.99, "2:19.9"},
        {0.3, "0:00.3"},
    };
    for (const auto& [seconds, text] : tenths)
        EXPECT_EQ(timeText(seconds, true).toStdString(), text) << seconds;
}

}  // namespace
}  // namespace qf
