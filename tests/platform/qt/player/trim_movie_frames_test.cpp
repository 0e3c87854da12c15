// The trimming strip's arrow keys on movies as cameras, phones, editors and
// the web write them, whose frames keep to no steady grid (frame_movies.h).
// From the first frame and from the last, every press of an arrow shows a
// new frame: the next or the previous of the movie's own frames (ffprobe's
// list), with Shift the one whose start lies nearest a second away, the
// same number of frames both ways; and an export of a selection set so
// begins and ends on the frames at the handles.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/player/frame_steps_fixture.h"
#include "support/qt/event_loop.h"
#include "video/asset_export_session.h"
#include "video/export_runner.h"
#include "video/export_settings.h"
#include "video/frame_movies.h"

namespace qf {
namespace {

using media::MediaTime;
using test::FrameSteps;
using test::kEndHandle;
using test::kPlayHead;
using test::kStartHandle;

class TrimMovieFrames : public testing::TestWithParam<test::FrameMovie> {
protected:
    void SetUp() override {
        steps_ = std::make_unique<FrameSteps>(GetParam().path());
        greys_ = test::frameGreys(GetParam().path());
        ASSERT_EQ(greys_.size(), steps().frames.count()) << "ffprobe's frames are those ffmpeg decodes";
        ASSERT_GT(steps().frames.count(), 30u);
    }

    const FrameSteps& steps() const { return *steps_; }
    std::size_t last() const { return steps().frames.count() - 1; }
    MediaTime start(std::size_t n) const { return steps().frames.start(n); }
    // The frame whose start lies nearest a second after (or before) frame n's.
    std::size_t secondAway(std::size_t n, int direction) const {
        const MediaTime second = MediaTime::make(1, 1);
        return steps().nearest(direction > 0 ? start(n) + second : start(n) - second);
    }

    // The player shows frame n, and the picture is that frame's.
    void expectShown(std::size_t n) const {
        EXPECT_TRUE(steps().showsFrame(n))
            << "frame " << n << " not on show; on show: "
            << (steps().frameOnShow() ? std::to_string(*steps().frameOnShow()) : std::string("none"));
        const bool picture = test::processEventsUntil(
            [&] { return std::abs(test::pictureGrey(steps().view()) - greys_[n]) < 3.5; },
            std::chrono::seconds(5));
        EXPECT_TRUE(picture) << "the picture reads " << test::pictureGrey(steps().view()) << ", frame " << n
                             << "'s " << greys_[n];
    }

    // Presses key on the mark `count` times; after each press the mark's
    // frame is the next one of `frames`, shown and (for a handle) kept as
    // the trim point.
    void walk(const char* mark, Qt::Key key, const std::vector<std::size_t>& frames,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        int press = 0;
        for (const std::size_t frame : frames) {
            if (HasFailure()) return;  // the first wrong frame says it all
            SCOPED_TRACE(testing::Message() << mark << ", press " << ++press << " to frame " << frame);
            steps().press(mark, key, modifiers);
            expectAt(mark, frame);
        }
    }

    // The mark stands on frame n: the play head shows it, the start handle
    // starts the selection at its start, and the end handle ends the
    // selection with it (at the start of the frame after it, or at the
    // movie's end after the last).
    void expectAt(const char* mark, std::size_t n) const {
        const std::string name = mark;
        if (name == kStartHandle) {
            EXPECT_TRUE(steps().pointReaches(mark, start(n)))
                << "the start is " << testing::PrintToString(steps().item().reversePlaybackEndTime().get());
        } else if (name == kEndHandle) {
            const MediaTime end = n == last() ? steps().item().duration() : start(n + 1);
            EXPECT_TRUE(steps().pointReaches(mark, end))
                << "the end is " << testing::PrintToString(steps().item().forwardPlaybackEndTime().get());
        }
        expectShown(n);
    }

    static std::vector<std::size_t> range(std::size_t from, std::size_t to) {
        std::vector<std::size_t> frames;
        for (std::size_t n = from;; n = from < to ? n + 1 : n - 1) {
            frames.push_back(n);
            if (n == to) break;
        }
        return frames;
    }

    // From frame `at`, Shift+Right then Shift+Left (or the other way round):
    // the frame nearest a second away, then back to `at`.
    void secondThereAndBack(const char* mark, std::size_t at, int direction) const {
        const std::size_t there = secondAway(at, direction);
        ASSERT_EQ(secondAway(there, -direction), at) << "as many frames both ways";
        walk(mark, direction > 0 ? Qt::Key_Right : Qt::Key_Left, {there}, Qt::ShiftModifier);
        walk(mark, direction > 0 ? Qt::Key_Left : Qt::Key_Right, {at}, Qt::ShiftModifier);
    }

    std::vector<double> greys_;

private:
    std::unique_ptr<FrameSteps> steps_;
};

TEST_P(TrimMovieFrames, ThePlayHeadStepsOnTheMoviesFrames) {
    steps().press(kPlayHead, Qt::Key_Home);
    expectAt(kPlayHead, 0);
    walk(kPlayHead, Qt::Key_Right, range(1, 12));
    walk(kPlayHead, Qt::Key_Left, range(11, 0));
    secondThereAndBack(kPlayHead, 0, +1);

    // From the last frame, where the play head stays.
    steps().press(kPlayHead, Qt::Key_End);
    expectAt(kPlayHead, last());
    EXPECT_FALSE(test::processEventsUntil([&] { return steps().frameOnShow() != last(); },
                                          std::chrono::milliseconds(300)))
        << "the play head left the last frame's start for "
        << testing::PrintToString(steps().player().currentTime().get());
    walk(kPlayHead, Qt::Key_Left, range(last() - 1, last() - 12));
    walk(kPlayHead, Qt::Key_Right, range(last() - 11, last()));
    walk(kPlayHead, Qt::Key_Right, {last()});
    secondThereAndBack(kPlayHead, last(), -1);
}

TEST_P(TrimMovieFrames, TheStartHandleStepsOnTheMoviesFrames) {
    steps().press(kStartHandle, Qt::Key_Home);
    walk(kStartHandle, Qt::Key_Right, range(1, 12));
    walk(kStartHandle, Qt::Key_Left, range(11, 0));
    secondThereAndBack(kStartHandle, 0, +1);

    // From the last frame, which the selection keeps.
    steps().press(kStartHandle, Qt::Key_End);
    expectAt(kStartHandle, last());
    walk(kStartHandle, Qt::Key_Left, range(last() - 1, last() - 12));
    walk(kStartHandle, Qt::Key_Right, range(last() - 11, last()));
    walk(kStartHandle, Qt::Key_Right, {last()});
    secondThereAndBack(kStartHandle, last(), -1);
}

TEST_P(TrimMovieFrames, TheEndHandleStepsOnTheMoviesFrames) {
    steps().press(kEndHandle, Qt::Key_End);
    walk(kEndHandle, Qt::Key_Left, range(last() - 1, last() - 12));
    walk(kEndHandle, Qt::Key_Right, range(last() - 11, last()));
    walk(kEndHandle, Qt::Key_Right, {last()});
    secondThereAndBack(kEndHandle, last(), -1);

    // From the first frame, which the selection keeps.
    steps().press(kEndHandle, Qt::Key_Home);
    expectAt(kEndHandle, 0);
    walk(kEndHandle, Qt::Key_Right, range(1, 12));
    walk(kEndHandle, Qt::Key_Left, range(11, 0));
    walk(kEndHandle, Qt::Key_Left, {0});
    secondThereAndBack(kEndHandle, 0, +1);
}

// Paused on the frame the movie opened on, or on one a seek showed, a press
// that moves a mark to the next frame decodes on to it, as a plain player's
// frame step does, instead of seeking from the key frame before it; it
// still lands on the next frame of the movie's own list.
TEST_P(TrimMovieFrames, APressToTheNextFrameDecodesOnWithoutASeek) {
    struct Case {
        const char* mark;
        bool seekFirst;  // else the first press comes on the opening's picture
    };
    for (const Case c : {Case{kPlayHead, false}, Case{kStartHandle, true}}) {
        const char* mark = c.mark;
        SCOPED_TRACE(mark);
        if (c.seekFirst) {
            bool settled = false;
            steps().player().seek(start(0), [&settled](bool) { settled = true; });
            ASSERT_TRUE(test::processEventsUntil([&] { return settled; }, std::chrono::seconds(5)));
        } else {
            // The frames about the opening's picture are read once it is up.
            ASSERT_TRUE(test::processEventsUntil(
                [&] { return steps().item().frameIndex().frames().onShow(start(0)).known(); },
                std::chrono::seconds(5)));
            test::processPendingEvents();
        }
        for (std::size_t frame = 1; frame <= 12 && !HasFailure(); ++frame) {
            SCOPED_TRACE(testing::Message() << "press to frame " << frame);
            const Player::Statistics before = steps().player().statistics();
            steps().press(mark, Qt::Key_Right);
            expectAt(mark, frame);
            const Player::Statistics after = steps().player().statistics();
            EXPECT_EQ(after.engineSeeks, before.engineSeeks) << "the engine sought the frame";
            EXPECT_EQ(after.forwardSteps, before.forwardSteps + 1);
        }
    }
}

TEST_P(TrimMovieFrames, AnExportBeginsAndEndsOnTheFramesAtTheHandles) {
    struct Selection {
        const char* how;
        Qt::KeyboardModifiers modifiers;
        std::size_t first;
        std::size_t last;
    };
    const Selection selections[] = {
        {"twelve frames in from either end", Qt::NoModifier, 12, last() - 12},
        {"a second in from either end", Qt::ShiftModifier, secondAway(0, +1), secondAway(last(), -1)},
    };
    for (const Selection& selection : selections) {
        SCOPED_TRACE(selection.how);
        const int presses = selection.modifiers == Qt::ShiftModifier ? 1 : 12;
        steps().press(kStartHandle, Qt::Key_Home);
        for (int press = 0; press < presses; ++press) {
            steps().press(kStartHandle, Qt::Key_Right, selection.modifiers);
        }
        expectAt(kStartHandle, selection.first);
        steps().press(kEndHandle, Qt::Key_End);
        for (int press = 0; press < presses; ++press) {
            steps().press(kEndHandle, Qt::Key_Left, selection.modifiers);
        }
        expectAt(kEndHandle, selection.last);

        // As the window exports the selection.
        const PlayerItem& item = steps().item();
        const media::MediaTimeRange range = exportTimeRange(
            item.reversePlaybackEndTime().get(), item.forwardPlaybackEndTime().get(), item.duration());
        ASSERT_GE(range.duration.seconds(), 1.0) << "a selection the export does not lengthen";
        auto session = AssetExportSession::make(item.asset());
        test::configureForService(*session, range);
        const auto out = test::outputPath("selection.mp4");
        const test::ExportOutcome outcome = test::exportAndWait(session, out);
        ASSERT_TRUE(outcome.ended && !outcome.failure);
        const std::vector<double> exported = test::frameGreys(out);
        ASSERT_FALSE(exported.empty());
        EXPECT_NEAR(exported.front(), greys_[selection.first], 3.5)
            << "frame " << selection.first << " first; its neighbours read " << greys_[selection.first - 1]
            << " and " << greys_[selection.first + 1];
        EXPECT_NEAR(exported.back(), greys_[selection.last], 3.5)
            << "frame " << selection.last << " last; its neighbours read " << greys_[selection.last - 1]
            << " and " << greys_[selection.last + 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, TrimMovieFrames, testing::ValuesIn(test::frameMovies()),
                         [](const testing::TestParamInfo<test::FrameMovie>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace qf
