#include <gtest/gtest.h>

#include "window/trim_rating.h"

namespace qf {
namespace {

using Rating = TrimLength::Rating;
using media::MediaTime;

TEST(TrimRating, BoundsAreExactInTheMoviesTimeScale) {
    struct Case {
        MediaTime length;
        std::int32_t timescale;
        Rating rating;
    };
    const Case cases[] = {
        {MediaTime::make(9, 10), 600, Rating::tooShort},         // 0.9 s
        {MediaTime::make(540, 600), 600, Rating::tooShort},      // 0.9 s
        {MediaTime::make(599, 600), 600, Rating::tooShort},      // one tick short of a second
        {MediaTime::make(600, 600), 600, Rating::ok},            // 1.0 s
        {MediaTime::make(90000, 90000), 90000, Rating::ok},      // 1.0 s in MPEG ticks
        {MediaTime::make(84000, 600), 600, Rating::ok},          // 140.0 s
        {MediaTime::make(12600000, 90000), 90000, Rating::ok},   // 140.0 s
        {MediaTime::make(84001, 600), 600, Rating::tooLong},     // one tick over
        {MediaTime::make(1401, 10), 600, Rating::tooLong},       // 140.1 s
        {MediaTime::make(140100, 1000), 1000, Rating::tooLong},  // 140.1 s
        {MediaTime::make(0, 1), 600, Rating::tooShort},
        {MediaTime::make(-3, 1), 600, Rating::tooShort},  // trim points the wrong way round
        {MediaTime::make(150, 1), 0, Rating::tooLong},    // no time scale: milliseconds
        {MediaTime::invalidTime(), 600, Rating::unavailable},
        {MediaTime::indefiniteTime(), 600, Rating::unavailable},
        {MediaTime::positiveInfinityTime(), 600, Rating::unavailable},
    };
    for (const Case& c : cases) {
        const TrimLength rated = rateTrimLength(c.length, c.timescale);
        EXPECT_EQ(rated.rating, c.rating) << c.length.value << "/" << c.length.timescale;
        if (c.rating != Rating::unavailable) {
            EXPECT_FLOAT_EQ(rated.seconds, static_cast<float>(c.length.seconds()));
        } else {
            EXPECT_EQ(rated.seconds, 0.0f);
        }
    }
}

TEST(TrimRating, DifferenceOfTrimPoints) {
    // A selection is the forward trim point less the reverse one; an unset
    // point makes it unavailable.
    const MediaTime start = MediaTime::makeWithSeconds(10, 600);
    EXPECT_EQ(rateTrimLength(MediaTime::makeWithSeconds(150, 600) - start, 600).rating, Rating::ok);
    EXPECT_EQ(rateTrimLength(MediaTime::makeWithSeconds(150.1, 600) - start, 600).rating, Rating::tooLong);
    EXPECT_EQ(rateTrimLength(MediaTime::makeWithSeconds(10.5, 600) - start, 600).rating, Rating::tooShort);
    EXPECT_EQ(rateTrimLength(MediaTime::invalidTime() - start, 600).rating, Rating::unavailable);
}

}  // namespace
}  // namespace qf
