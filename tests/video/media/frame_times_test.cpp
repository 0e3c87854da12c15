// The frame times of a movie's first video track, read a stretch at a time
// without decoding: every frame ffprobe lists, at its exact start, for
// movies whose frames keep to no steady grid, transport streams (whose
// seeks land late), a stream cut inside a group of pictures and movies with
// B-frames; in any order of reads on one reader.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "video/frame_clock.h"
#include "video/frame_movies.h"
#include "video/media/frame_times.h"
#include "video/movie_fixtures.h"

namespace qf::media {

namespace {

using test::Movie;

struct Case {
    std::string name;
    std::filesystem::path movie;
};

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"transport stream", test::movie(Movie::rampTS)},
        {"transport stream cut inside a group of pictures", test::movie(Movie::rampTSCut)},
        {"MPEG-4 with B-frames", test::movie(Movie::rampMP4)},
        {"MPEG-4 with frames off the rate", test::movie(Movie::rampVFR)},
        {"AVI with an empty chunk", test::movie(Movie::aviRepeatFrame)},
    };
    for (const test::FrameMovie& movie : test::frameMovies()) all.push_back({movie.name, movie.path()});
    return all;
}

MediaTime seconds(double value) { return MediaTime::makeWithSeconds(value, 1000); }

// ffprobe's frames that start in [from, to].
std::vector<MediaTime> listed(const test::FrameClock& clock, const MediaTime& from, const MediaTime& to) {
    std::vector<MediaTime> starts;
    for (std::size_t n = 0; n < clock.count(); ++n) {
        if (clock.start(n) >= from && clock.start(n) <= to) starts.push_back(clock.start(n));
    }
    return starts;
}

TEST(FrameTimes, AStretchHoldsEveryFrameItSpansExactly) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const test::FrameClock clock(c.movie);
        auto opened = FrameTimesReader::open(c.movie);
        ASSERT_TRUE(opened) << opened.error().description();
        FrameTimesReader& reader = *opened.value();

        // The whole track.
        const Result<FrameSpan> whole =
            reader.read(MediaTime::negativeInfinityTime(), MediaTime::positiveInfinityTime());
        ASSERT_TRUE(whole);
        EXPECT_TRUE(whole.value().from.isNegativeInfinity());
        EXPECT_TRUE(whole.value().to.isPositiveInfinity());
        EXPECT_EQ(whole.value().starts,
                  listed(clock, MediaTime::negativeInfinityTime(), MediaTime::positiveInfinityTime()));

        // Stretches of a second either side, forwards and back on the one
        // reader, from before the first frame to past the last.
        const double last = clock.start(clock.count() - 1).seconds();
        for (const double around : {1.5, 0.0, last, 0.7, 2.2, last + 1, 0.3, -1.0}) {
            SCOPED_TRACE(testing::Message() << "around " << around);
            const MediaTime from = seconds(around - 1);
            const MediaTime to = seconds(around + 1);
            const Result<FrameSpan> span = reader.read(from, to);
            ASSERT_TRUE(span);
            EXPECT_LE(span.value().from, from);
            EXPECT_GE(span.value().to, to);
            EXPECT_EQ(span.value().starts, listed(clock, span.value().from, span.value().to));
        }
    }
}

TEST(FrameTimes, AFileWithoutPictureHasNoFrameTimes) {
    for (const Movie movie : {Movie::audioOnly, Movie::textFile, Movie::empty}) {
        EXPECT_FALSE(FrameTimesReader::open(test::movie(movie))) << test::movie(movie).filename();
    }
}

}  // namespace
}  // namespace qf::media
