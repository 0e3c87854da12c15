// The trimming strip's arrow keys, pressed on the real strip: each press
// moves a handle or the play head exactly one frame, at the rates cameras and
// editors make, from the first frame, a second on and the last frames, up
// to the first and the last frame; and Play on the selection's last frame
// plays the selection from its start. (trim_movie_frames_test.cpp takes
// the same keys through movies whose frames keep to no steady rate.)

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/player/frame_steps_fixture.h"
#include "platform/qt/player/play_button.h"
#include "platform/qt/player/trim_strip.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

struct Rate {
    std::string name;
    std::filesystem::path movie;
};

// Three seconds of MPEG-4 at each rate, and the ramp's transport stream,
// whose first frame starts 21 ms in and whose sound ends before its picture.
std::vector<Rate> rates() {
    return {
        {"23.976", test::patternMovie("24000/1001", 3)},
        {"25", test::patternMovie("25", 3)},
        {"29.97", test::patternMovie("30000/1001", 3)},
        {"30", test::patternMovie("30", 3)},
        {"60", test::patternMovie("60", 3)},
        {"30, transport stream", test::movie(Movie::rampTS)},
    };
}

MediaTime seconds(std::int64_t whole) { return MediaTime::make(whole, 1); }

using Steps = test::FrameSteps;
using test::kEndHandle;
using test::kPlayHead;
using test::kStartHandle;

// Presses Right (+1) and Left (-1) on a mark, one at a time, from where it
// stands (a frame's number; for the end handle the number of the frame that
// starts where it stands). After each press a handle's trim point is that
// frame's start, exactly, and the play head shows that frame.
void walk(const Steps& steps, const char* mark, std::size_t from, std::initializer_list<int> moves) {
    auto frame = static_cast<std::ptrdiff_t>(from);
    int count = 0;
    for (const int move : moves) {
        frame += move;
        SCOPED_TRACE(testing::Message() << mark << ", press " << ++count << ", to frame " << frame);
        steps.press(mark, move > 0 ? Qt::Key_Right : Qt::Key_Left);
        const auto to = static_cast<std::size_t>(frame);
        if (std::string_view(mark) == kPlayHead) {
            EXPECT_TRUE(steps.showsFrame(to)) << "on show: " << steps.frameOnShow().value_or(0);
        } else {
            EXPECT_TRUE(steps.pointReaches(mark, steps.frames.start(to)));
        }
    }
}

TEST(TrimFrameSteps, EachArrowMovesAHandleOneFrame) {
    for (const Rate& rate : rates()) {
        SCOPED_TRACE(rate.name);
        const Steps steps(rate.movie);
        const test::FrameClock& frames = steps.frames;
        PlayerItem& item = steps.item();

        // The start handle from the first frame, and back past it to the
        // movie's start.
        steps.press(kStartHandle, Qt::Key_Home);
        walk(steps, kStartHandle, 0, {+1, +1, +1, +1, -1, -1, -1, -1});
        steps.press(kStartHandle, Qt::Key_Left);
        EXPECT_TRUE(steps.pointReaches(kStartHandle, MediaTime::zero()));

        // From the frame a second on (Shift: the frame whose start lies
        // nearest a second after the first frame's).
        const std::size_t second = steps.nearest(frames.start(0) + seconds(1));
        steps.press(kStartHandle, Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_TRUE(steps.pointReaches(kStartHandle, frames.start(second)));
        walk(steps, kStartHandle, second, {+1, +1, +1, -1, -1, -1, -1, -1, -1});
        steps.press(kStartHandle, Qt::Key_Home);

        // The end handle from the movie's end: the selection's last frame
        // goes, one at a time; back on the last frame the end is the movie's.
        steps.press(kEndHandle, Qt::Key_End);
        ASSERT_TRUE(steps.pointReaches(kEndHandle, item.duration()));
        walk(steps, kEndHandle, frames.count(), {-1, -1, -1, -1, -1, -1, +1, +1, +1, +1, +1});
        for (int press = 0; press < 2; ++press) {
            steps.press(kEndHandle, Qt::Key_Right);
            EXPECT_TRUE(steps.pointReaches(kEndHandle, item.duration())) << "the last frame is in";
        }

        // From a whole second: the last frame in is the last before it.
        steps.set(kEndHandle, 2.0);
        ASSERT_EQ(item.forwardPlaybackEndTime().get(), seconds(2));
        walk(steps, kEndHandle, frames.lastBefore(seconds(2)) + 1, {+1, +1, +1, -1, -1, -1, -1, -1, -1});
    }
}

TEST(TrimFrameSteps, EachArrowMovesThePlayHeadOneFrameInsideTheSelection) {
    for (const Rate& rate : rates()) {
        SCOPED_TRACE(rate.name);
        const Steps steps(rate.movie);
        const test::FrameClock& frames = steps.frames;
        // The selection from 1 s to 2 s: from the frame shown at 1 s to the
        // last that starts before 2 s.
        steps.set(kStartHandle, 1.0);
        steps.set(kEndHandle, 2.0);
        const std::size_t first = frames.shownAt(1'000'000);
        const std::size_t last = frames.lastBefore(seconds(2));
        ASSERT_TRUE(steps.showsFrame(last)) << "the end's move shows the selection's last frame";

        steps.press(kPlayHead, Qt::Key_Home);
        ASSERT_TRUE(steps.showsFrame(first));
        walk(steps, kPlayHead, first, {+1, +1, +1, -1, -1, -1});
        steps.press(kPlayHead, Qt::Key_Left);
        EXPECT_TRUE(steps.showsFrame(first)) << "the selection's first frame stays";

        // Held down, the key steps through the selection to its last frame
        // and stops there, however fast the presses come.
        for (std::size_t press = first; press < last + 3; ++press) steps.press(kPlayHead, Qt::Key_Right);
        EXPECT_TRUE(steps.showsFrame(last)) << "on show: " << steps.frameOnShow().value_or(0);
        for (std::size_t press = first; press < last - 3; ++press) steps.press(kPlayHead, Qt::Key_Left);
        EXPECT_TRUE(steps.showsFrame(first + 3)) << "on show: " << steps.frameOnShow().value_or(0);
    }
}

TEST(TrimFrameSteps, PlayOnTheSelectionsLastFramePlaysItFromItsStart) {
    for (const Rate& rate : {Rate{"29.97", test::patternMovie("30000/1001", 3)},
                             Rate{"30, transport stream", test::movie(Movie::rampTS)}}) {
        SCOPED_TRACE(rate.name);
        const Steps steps(rate.movie);
        Player& player = steps.player();
        auto* play = steps.strip().findChild<PlayButton*>(QStringLiteral("stripPlayButton"));
        ASSERT_NE(play, nullptr);
        steps.set(kStartHandle, 1.0);
        const double start = steps.frames.start(steps.frames.shownAt(1'000'000)).seconds();
        // Moving the end handle, as a screen reader or a key does, leaves
        // the play head on the selection's last frame.
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(byKey ? "by a key" : "by a screen reader");
            std::size_t last = steps.frames.lastBefore(seconds(2));
            if (byKey) {
                steps.press(kEndHandle, Qt::Key_Left);
                ASSERT_TRUE(steps.pointReaches(kEndHandle, steps.frames.start(--last + 1)));
            } else {
                steps.set(kEndHandle, 2.0);
            }
            ASSERT_TRUE(steps.showsFrame(last));

            std::optional<double> firstPlayed;
            const Subscription position = player.currentTime().observe([&](const MediaTime& time) {
                if (!firstPlayed && player.playing().get()) firstPlayed = time.seconds();
            });
            QTest::mouseClick(play, Qt::LeftButton);
            ASSERT_TRUE(test::processEventsUntil([&] { return player.playing().get(); }));
            ASSERT_TRUE(test::processEventsUntil([&] { return !player.playing().get(); }));
            ASSERT_TRUE(firstPlayed.has_value());
            EXPECT_GE(*firstPlayed, start - 1e-6) << "played from the selection's start";
            EXPECT_LT(*firstPlayed, 1.2) << "played from the selection's start";
        }
    }
}

}  // namespace
}  // namespace qf
