// The frames of a movie as the strip and the player know them: lookups on the
// stretches read so far, which say where frames must be read where they are
// not known, the grid's answers for a movie without frames of its own, and
// where each key moves a mark on frames of a variable rate and on the frames
// of movies as people have them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/qt/player/frame_list.h"
#include "platform/qt/player/frame_steps.h"
#include "video/frame_clock.h"
#include "video/frame_movies.h"
#include "video/media/frame_times.h"

namespace qf {
namespace {

using media::FrameSpan;
using media::MediaTime;
using Kind = TrimMarker::Kind;
using Step = TrimMarker::Step;

// Infinite bounds: a stretch from kBefore opens at the track's start and one to kAfter runs to its
// end, so lookups beyond those edges answer none rather than asking for frames to be read.
const MediaTime kBefore = MediaTime::negativeInfinityTime();
const MediaTime kAfter = MediaTime::positiveInfinityTime();

// Exact rational times at millisecond and microsecond scale, so 53'999 µs stays distinct from 54
// ms.
MediaTime ms(std::int64_t value) { return MediaTime::make(value, 1000); }
MediaTime micros(std::int64_t value) { return MediaTime::make(value, 1'000'000); }
MediaTime second() { return MediaTime::make(1, 1); }

// The three answers a lookup can give: a frame's start, nothing at all (no such frame exists in
// the track), or a time around which frames still have to be read.
FrameLookup found(const MediaTime& start) { return FrameLookup{start, std::nullopt}; }
FrameLookup none() { return FrameLookup{}; }
FrameLookup missing(const MediaTime& around) { return FrameLookup{std::nullopt, around}; }

// Both fields are compared, so an answer with a start and a stray missing time still fails; what
// names the case in the failure message.
void expectLookup(const FrameLookup& actual, const FrameLookup& expected, const char* what) {
    EXPECT_EQ(actual.start, expected.start) << what;
    EXPECT_EQ(actual.missing, expected.missing) << what;
}

// A second at 30 frames a second, one at 15 and one at 60, ending at 3 s.
std::vector<MediaTime> variableRate() {
    // Starts as exact fractions: frames 0–29 at n/30 s, 30–44 at 1 + n/15 s and 45–104 at 2 + n/60
    // s, 105 in all; the step cases below index them by these numbers.
    std::vector<MediaTime> starts;
    for (int n = 0; n < 30; ++n) starts.push_back(MediaTime::make(n, 30));
    for (int n = 0; n < 15; ++n) starts.push_back(second() + MediaTime::make(n, 15));
    for (int n = 0; n < 60; ++n) starts.push_back(second() + second() + MediaTime::make(n, 60));
    return starts;
}

TEST(FrameList, AnswersFromTheStretchesReadAndSaysWhereFramesAreMissing) {
    // Each add below changes what the later lookups can answer, so the blocks of expectations
    // depend on their order.
    FrameList frames;
    // Nothing read yet: every lookup asks for the frames around its time.
    expectLookup(frames.shownAt(ms(500)), missing(ms(500)), "nothing known");

    // The track's start, to 233 ms: 30 frames a second, then 15.
    frames.add(FrameSpan{kBefore, ms(233), {ms(21), ms(54), ms(88), ms(121), ms(188)}});
    // The first stretch runs 21, 54, 88 and 121 ms, about 33 ms apart, then 188 ms, 67 ms on; a
    // time between two starts answers the earlier start.
    expectLookup(frames.shownAt(ms(60)), found(ms(54)), "inside a frame");
    expectLookup(frames.shownAt(ms(54)), found(ms(54)), "at its start");
    // Times before 21 ms still answer the first frame for shownAt and onShow, while before(21)
    // answers none because the stretch opens at the track's start.
    expectLookup(frames.shownAt(MediaTime::zero()), found(ms(21)), "before the first frame");
    expectLookup(frames.onShow(micros(53'999)), found(ms(21)), "a microsecond before a frame");
    expectLookup(frames.after(ms(54)), found(ms(88)), "the next frame");
    expectLookup(frames.after(ms(121)), found(ms(188)), "the next frame, 67 ms on");
    // Nothing is known after the stretch's end at 233 ms, so the lookup asks for frames around 233
    // + 1000 = 1233 ms, a second beyond that end.
    expectLookup(frames.after(ms(188)), missing(ms(233) + second()), "past what is known");
    expectLookup(frames.before(ms(21)), none(), "before the first frame");
    expectLookup(frames.before(ms(60)), found(ms(54)), "the frame before");
    // At 110 ms, 121 is 11 ms away and 88 is 22 ms away, so 121 wins; at 71 ms, 54 and 88 are both
    // 17 ms away and the earlier one wins.
    expectLookup(frames.nearest(ms(110)), found(ms(121)), "the nearer start");
    expectLookup(frames.nearest(ms(71)), found(ms(54)), "the earlier of two as near");
    // 240 ms lies past the stretch's end at 233 ms, so shownAt asks for frames around the time
    // itself rather than a second on.
    expectLookup(frames.shownAt(ms(240)), missing(ms(240)), "outside the stretch");

    // A stretch from a key frame in the middle: the frames before it are
    // not known.
    frames.add(FrameSpan{ms(2000), ms(3000), {ms(2000), ms(2500)}});
    // This stretch opens at 2000 ms, not at the track's start, so before(2000) asks around 2000 −
    // 1000 = 1000 ms; after its last frame it asks around its end, 3000 + 1000 = 4000 ms.
    expectLookup(frames.before(ms(2000)), missing(ms(1000)), "before the stretch's key frame");
    expectLookup(frames.after(ms(2500)), missing(ms(4000)), "after its end");

    // The stretch read there joins the two it overlaps and touches.
    frames.add(FrameSpan{ms(188), kAfter, {ms(188), ms(1000), ms(2000), ms(2500), ms(2600)}});
    expectLookup(frames.after(ms(188)), found(ms(1000)), "across the joined stretches");
    expectLookup(frames.before(ms(2000)), found(ms(1000)), "the frame before the key frame");
    // The joined stretch ends at kAfter, so 2600 ms is known to be the last frame: after() answers
    // none, and any later time shows 2600.
    expectLookup(frames.after(ms(2600)), none(), "after the last frame");
    expectLookup(frames.onShow(ms(9000)), found(ms(2600)), "the last frame shows on");
    expectLookup(frames.nearest(ms(9000)), found(ms(2600)), "past the last frame");
}

TEST(FrameList, AGridAnswersEveryLookup) {
    // 25 a second from 40 ms to 2 s: frames 0 to 48.
    const FrameGrid grid(ms(40), MediaTime::make(1, 25), MediaTime::make(2, 1));
    // A list built on a grid reads nothing; frame k starts at 40 + 40k ms, and every answer is
    // computed from that.
    const FrameList frames(grid);
    ASSERT_TRUE(frames.usesGrid());
    // (130 − 40) / 40 = 2.25, so frame 2 at 120 ms; a microsecond before 120 ms still lies in
    // frame 1 at 80 ms.
    expectLookup(frames.shownAt(ms(130)), found(ms(120)), "inside a frame");
    expectLookup(frames.shownAt(MediaTime::zero()), found(ms(40)), "before the first frame");
    expectLookup(frames.onShow(micros(119'999)), found(ms(80)), "a microsecond before a frame");
    expectLookup(frames.after(ms(0)), found(ms(40)), "the first frame");
    expectLookup(frames.after(ms(120)), found(ms(160)), "the next frame");
    // 1960 ms is frame 48, the last one before the 2 s end, so after() answers none; in the same
    // way before(40) answers none at frame 0.
    expectLookup(frames.after(ms(1960)), none(), "after the last frame");
    expectLookup(frames.before(ms(40)), none(), "before the first frame");
    expectLookup(frames.before(ms(140)), found(ms(120)), "the frame before");
    // 1045 ms lies 5 ms past frame 25 at 1040 ms and 35 ms before 1080 ms, so 1040.
    expectLookup(frames.nearest(ms(1045)), found(ms(1040)), "the nearer start");
    frames.shownAt(ms(100));  // nothing to read, ever
}

// Where each key moves a mark, the whole movie known.
TEST(FrameStep, EachKeyMovesAMarkOnTheMoviesOwnFrames) {
    // The whole movie is added as one stretch from kBefore to kAfter, so no case below should need
    // frames read.
    const std::vector<MediaTime> starts = variableRate();
    FrameList frames;
    frames.add(FrameSpan{kBefore, kAfter, starts});
    const MediaTime end = MediaTime::make(3, 1);
    // Every selection shares the 3 s end and the 1/30 value; only the reverse and forward points
    // vary.
    const auto selection = [&](const MediaTime& reverse, const MediaTime& forward) {
        return TrimSelection{end, MediaTime::make(1, 30), reverse, forward};
    };
    // at() throws on an index past 104 rather than reading out of range.
    const auto frame = [&](std::size_t n) { return starts.at(n); };
    // kind picks the mark that moves, playHead is where the play head stands (left at its default
    // in the handle cases), and to is where the step must land.
    struct Case {
        const char* what;
        Kind kind;
        Step step;
        TrimSelection selection;
        PlayHeadPlace playHead;
        MediaTime to;
    };
    // The handles never cross: the start stops at the selection's last frame (frame 40 when the
    // end point is frame 41's start), the end stops at its first, and the play head is held inside
    // the selection, at the reverse point itself when that lies inside a frame.
    const TrimSelection whole = selection(MediaTime::zero(), end);
    // Worked numbers: a second on from frame 10 (0.333 s) is 1.333 s, which is frame 35 = 1 +
    // 5/15. The end point is the end of the last frame kept, so from frame 31 (keeping frame 30 at
    // 1.0 s) a second on keeps frame 45 at 2.0 s and lands on frame 46. The play head goes from
    // frame 44 at 1.9333 s to 2.9333 s = 2 + 56/60, which is frame 101.
    const Case cases[] = {
        {"start: a frame on", Kind::reverseHandle, Step::frameForward, whole, {}, frame(1)},
        {"start: into the 15 a second",
         Kind::reverseHandle,
         Step::frameForward,
         selection(frame(29), end),
         {},
         frame(30)},
        {"start: a frame on from inside one",
         Kind::reverseHandle,
         Step::frameForward,
         selection(frame(30) + ms(5), end),
         {},
         frame(31)},
        {"start: a frame back",
         Kind::reverseHandle,
         Step::frameBack,
         selection(frame(31), end),
         {},
         frame(30)},
        {"start: back from the first frame to the movie's start",
         Kind::reverseHandle,
         Step::frameBack,
         selection(frame(0), end),
         {},
         MediaTime::zero()},
        {"start: a second on",
         Kind::reverseHandle,
         Step::secondForward,
         selection(frame(10), end),
         {},
         frame(35)},
        {"start: a second back",
         Kind::reverseHandle,
         Step::secondBack,
         selection(frame(35), end),
         {},
         frame(10)},
        {"start: no further than the selection's last frame",
         Kind::reverseHandle,
         Step::frameForward,
         selection(frame(40), frame(41)),
         {},
         frame(40)},
        {"start: End to the selection's last frame",
         Kind::reverseHandle,
         Step::end,
         selection(frame(3), frame(50)),
         {},
         frame(49)},
        {"start: Home", Kind::reverseHandle, Step::home, selection(frame(3), end), {}, MediaTime::zero()},
        {"end: the last frame goes", Kind::forwardHandle, Step::frameBack, whole, {}, frame(104)},
        {"end: the last frame back in",
         Kind::forwardHandle,
         Step::frameForward,
         selection(frame(0), frame(104)),
         {},
         end},
        {"end: a frame on in the 60 a second",
         Kind::forwardHandle,
         Step::frameForward,
         selection(frame(0), frame(50)),
         {},
         frame(51)},
        {"end: a frame on from inside one",
         Kind::forwardHandle,
         Step::frameForward,
         selection(frame(0), frame(40) + ms(10)),
         {},
         frame(42)},
        {"end: a second back",
         Kind::forwardHandle,
         Step::secondBack,
         selection(frame(0), frame(46)),
         {},
         frame(31)},
        {"end: a second on",
         Kind::forwardHandle,
         Step::secondForward,
         selection(frame(0), frame(31)),
         {},
         frame(46)},
        {"end: the selection keeps its first frame",
         Kind::forwardHandle,
         Step::frameBack,
         selection(frame(20), frame(21)),
         {},
         frame(21)},
        {"end: Home to the selection's first frame",
         Kind::forwardHandle,
         Step::home,
         selection(frame(20), frame(60)),
         {},
         frame(21)},
        {"end: End", Kind::forwardHandle, Step::end, selection(frame(20), frame(60)), {}, end},
        // Frame 32 starts at 1.1333333 s, which the player reports as 1.133333.
        {"play head: a frame on from where the player stands",
         Kind::playHead,
         Step::frameForward,
         whole,
         {micros(1'133'333)},
         frame(33)},
        {"play head: a frame on from where a seek goes",
         Kind::playHead,
         Step::frameForward,
         whole,
         {frame(31), false},
         frame(32)},
        {"play head: a frame back", Kind::playHead, Step::frameBack, whole, {frame(45)}, frame(44)},
        {"play head: no further than the selection's last frame",
         Kind::playHead,
         Step::frameForward,
         selection(frame(10), frame(20)),
         {frame(19)},
         frame(19)},
        {"play head: no further back than the selection's first frame",
         Kind::playHead,
         Step::frameBack,
         selection(frame(10) + ms(5), frame(20)),
         {frame(10) + ms(5)},
         frame(10) + ms(5)},
        {"play head: a second on", Kind::playHead, Step::secondForward, whole, {frame(44)}, frame(101)},
        {"play head: End to the selection's last frame",
         Kind::playHead,
         Step::end,
         selection(frame(10), frame(20)),
         {frame(12)},
         frame(19)},
        {"play head: Home",
         Kind::playHead,
         Step::home,
         selection(frame(10), frame(20)),
         {frame(12)},
         frame(10)},
    };
    // SCOPED_TRACE names the failing case; with the whole movie known, missing must stay empty in
    // every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameStep step = frameStep(frames, c.selection, c.kind, c.step, c.playHead);
        EXPECT_FALSE(step.missing.has_value());
        EXPECT_EQ(step.to, c.to);
    }
}

TEST(FrameStep, WaitsForTheFramesItNeeds) {
    FrameList frames;
    frames.add(FrameSpan{kBefore, ms(500), {ms(0), ms(200), ms(400)}});
    // The start handle sits on the last known frame at 400 ms, and the selection ends at 3 s,
    // beyond the stretch that ends at 500 ms.
    const TrimSelection selection{MediaTime::make(3, 1), ms(200), ms(400), MediaTime::make(3, 1)};
    // The frame after 400 ms, and the selection's last frame, lie beyond
    // what is known.
    const FrameStep step = frameStep(frames, selection, Kind::reverseHandle, Step::frameForward, {});
    // A step that cannot be placed gives no target, only a time around which to read.
    EXPECT_FALSE(step.to.has_value());
    ASSERT_TRUE(step.missing.has_value());
    // The new stretch starts at the shared 400 ms frame, so the two stretches join and the frame
    // after 400 ms, at 600 ms, becomes known.
    frames.add(FrameSpan{ms(400), kAfter, {ms(400), ms(600), ms(800)}});
    EXPECT_EQ(frameStep(frames, selection, Kind::reverseHandle, Step::frameForward, {}).to, ms(600));
}

// Without a player: the frames as the reader finds them in movies as
// people have them, and a mark stepped through all of them, each press onto
// the next frame of ffprobe's list (the play head from positions as the
// player reports them, rounded to the microsecond).
TEST(FrameStep, EachPressLandsOnTheNextFrameOfMoviesAsPeopleHaveThem) {
    // The expected starts come from each movie's FrameClock, apart from the reader under test;
    // everything the reader finds goes into one list from kBefore to kAfter.
    for (const test::FrameMovie& movie : test::frameMovies()) {
        SCOPED_TRACE(movie.name);
        const test::FrameClock clock(movie.path());
        auto reader = media::FrameTimesReader::open(movie.path());
        ASSERT_TRUE(reader);
        auto whole = reader.value()->read(kBefore, kAfter);
        ASSERT_TRUE(whole);
        FrameList frames;
        frames.add(std::move(whole.value()));
        const MediaTime end = MediaTime::make(4, 1);
        const std::size_t last = clock.count() - 1;
        TrimSelection selection{end, MediaTime::make(1, 30), MediaTime::zero(), end};
        // Each press starts from the previous landing, so the start handle walks frames 1 to last
        // in order, and a skipped or repeated frame fails at once.
        for (std::size_t n = 1; n <= last; ++n) {
            const auto step = frameStep(frames, selection, Kind::reverseHandle, Step::frameForward, {});
            ASSERT_EQ(step.to, clock.start(n)) << "the start handle's press to frame " << n;
            selection.reverse = *step.to;
        }
        selection.reverse = MediaTime::zero();
        // n-- > 0 runs the body with n from last − 1 down to 0; each press drops one frame and
        // leaves frame n as the last one kept, so the forward point lands on frame n + 1's start.
        for (std::size_t n = last; n-- > 0;) {
            const auto step = frameStep(frames, selection, Kind::forwardHandle, Step::frameBack, {});
            ASSERT_EQ(step.to, clock.start(n + 1)) << "the end handle's press to frame " << n;
            selection.forward = *step.to;
        }
        // The forward point goes back to the end so the play-head presses are not held back by
        // where the end handle stopped.
        selection.forward = end;
        for (std::size_t n = 1; n <= last; ++n) {
            // The play head starts from frame n − 1's start, passed through seconds as a double
            // and rounded to the microsecond, yet the press must still land on frame n's exact
            // start.
            const PlayHeadPlace reported{MediaTime::makeWithSeconds(clock.start(n - 1).seconds(), 1'000'000)};
            const auto step = frameStep(frames, selection, Kind::playHead, Step::frameForward, reported);
            ASSERT_EQ(step.to, clock.start(n)) << "the play head's press to frame " << n;
        }
    }
}

}  // namespace
}  // namespace qf
