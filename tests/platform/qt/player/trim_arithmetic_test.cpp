// The arithmetic under the trimming strip and the seeks: frame starts on a
// steady rate, the track's mapping of times to pixels, how far handles may
// move, and the time texts.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/qt/player/frame_timing.h"
#include "platform/qt/player/time_text.h"
#include "platform/qt/player/trim_geometry.h"

namespace qf {
namespace {

using media::MediaTime;

MediaTime micros(std::int64_t value) { return MediaTime::make(value, 1'000'000); }

TEST(FrameTiming, FramesOnASteadyRateExactly) {
    // The ramp transport stream: the first frame at 1920/90000 s (21.333 ms), 30 a second.
    const MediaTime first = MediaTime::make(1920, 90'000);
    const FrameGrid grid(first, MediaTime::make(1, 30));
    ASSERT_TRUE(grid.isKnown());
    const MediaTime frame75 = grid.frameStart(75);
    EXPECT_EQ(frame75, MediaTime::make(1920 + 75 * 3000, 90'000)) << "exact: 2.5213333... s";
    EXPECT_EQ(grid.frameStart(0), first);
    struct Case {
        const char* what;
        MediaTime t;
        std::int64_t at;      // the frame shown at t
        std::int64_t before;  // the last starting before t
        std::int64_t onShow;  // the frame on show at a position the player reports
    };
    const Case cases[] = {
        {"the movie's start, before the first frame", MediaTime::zero(), 0, 0, 0},
        {"the first frame's start", first, 0, 0, 0},
        {"frame 75's start", frame75, 75, 74, 75},
        {"a microsecond before it", frame75 - micros(1), 74, 74, 74},
        // 2.521333 s: a third of a microsecond early, as a position the
        // player reports (or a time rounded to its microseconds) is.
        {"its start rounded to the microsecond", micros(2'521'333), 74, 74, 75},
        {"inside frame 75", frame75 + MediaTime::make(1, 100), 75, 75, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(grid.frameAt(c.t), c.at);
        EXPECT_EQ(grid.frameBefore(c.t), c.before);
        EXPECT_EQ(grid.frameOnShow(c.t), c.onShow);
    }

    // NTSC rates, whose frame starts no decimal holds: frame 1000 of
    // 30000/1001 starts at 33.3666... s, frame 1001 at 33.4000333... s.
    const FrameGrid ntsc(MediaTime::zero(), MediaTime::make(1001, 30'000));
    EXPECT_EQ(ntsc.frameStart(1000), MediaTime::make(1'001'000, 30'000));
    EXPECT_EQ(ntsc.frameAt(ntsc.frameStart(1000)), 1000);
    EXPECT_EQ(ntsc.frameAt(ntsc.frameStart(1000) - micros(1)), 999);
    EXPECT_EQ(ntsc.frameOnShow(micros(33'366'667)), 1000) << "rounded up";
    EXPECT_EQ(ntsc.frameOnShow(micros(33'400'033)), 1001) << "rounded down";
    EXPECT_EQ(ntsc.frameAt(micros(33'400'033)), 1000);

    // A track that ends: its last frame is the last that starts before the
    // end, and shows on after it.
    const FrameGrid ended(MediaTime::zero(), MediaTime::make(1, 25), MediaTime::make(2, 1));
    EXPECT_EQ(ended.lastFrame(), 49);
    EXPECT_EQ(ended.frameAt(MediaTime::make(3, 1)), 49);
    EXPECT_EQ(ended.frameBefore(MediaTime::make(3, 1)), 49);
    EXPECT_EQ(ended.frameOnShow(MediaTime::make(2, 1)), 49);
    EXPECT_EQ(ended.frameStart(50), MediaTime::make(2, 1)) << "where the frame after the last would start";

    // A 1/600 track of 1799 frames over 35981 ticks: 35981/1079400 s a
    // frame, from 0/3000000 (zero in microseconds and 1/600 s); no time
    // scale of 32 bits holds both as they are, every frame's start exactly.
    const FrameGrid phone(MediaTime::make(0, 3'000'000), MediaTime::make(35'981, 1'079'400));
    for (std::int64_t frame = 0; frame < 1799; ++frame) {
        ASSERT_EQ(phone.frameAt(phone.frameStart(frame)), frame);
        ASSERT_EQ(phone.frameStart(frame + 1) - phone.frameStart(frame), phone.frameDuration());
    }

    // Without a stated rate nothing is known of the frames.
    EXPECT_FALSE(FrameGrid().isKnown());
    EXPECT_FALSE(FrameGrid(first, MediaTime::invalidTime()).isKnown());
    EXPECT_FALSE(FrameGrid(first, MediaTime::make(0, 30)).isKnown());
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
    const auto tenths = [](std::int64_t n) { return MediaTime::make(n, 10); };
    const TrimSelection selection{tenths(100), tenths(1), tenths(20), tenths(60)};
    EXPECT_EQ(selection.reverseFor(tenths(30)), tenths(30));
    EXPECT_EQ(selection.reverseFor(tenths(-10)), MediaTime::zero());
    EXPECT_EQ(selection.reverseFor(tenths(80)), tenths(59));
    EXPECT_EQ(selection.forwardFor(tenths(70)), tenths(70));
    EXPECT_EQ(selection.forwardFor(tenths(120)), tenths(100));
    EXPECT_EQ(selection.forwardFor(tenths(10)), tenths(21));
    EXPECT_EQ(selection.playHeadFor(tenths(10)), tenths(20));
    EXPECT_EQ(selection.playHeadFor(tenths(40)), tenths(40));
    EXPECT_EQ(selection.playHeadFor(tenths(90)), tenths(60));
    // A movie shorter than the minimum length keeps both handles inside it.
    const auto hundredths = [](std::int64_t n) { return MediaTime::make(n, 100); };
    const TrimSelection tiny{hundredths(2), hundredths(2), MediaTime::zero(), hundredths(2)};
    EXPECT_EQ(tiny.reverseFor(hundredths(1)), MediaTime::zero());
    EXPECT_EQ(tiny.forwardFor(MediaTime::zero()), hundredths(2));
    // A frame's start stays exact: 1001/30000 s is no number of microseconds.
    const TrimSelection ntsc{MediaTime::make(2, 1), MediaTime::make(1001, 30'000), MediaTime::zero(),
                             MediaTime::make(2, 1)};
    EXPECT_EQ(ntsc.reverseFor(MediaTime::make(2002, 30'000)), MediaTime::make(2002, 30'000));
    EXPECT_EQ(ntsc.reverseFor(MediaTime::make(3, 1)), MediaTime::make(60'000 - 1001, 30'000));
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
