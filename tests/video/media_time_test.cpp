/*
 * Checks MediaTime sums, differences, ordering, second values and scale conversions, and
 * MediaTimeRange validity, against fixed expectations. Special times (invalid, the two infinities,
 * indefinite) are judged by their flags, and numeric ones by value through compare or equality.
 * The hasBeenRounded flag is tested on its own, and it is masked out where only the kind of result
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "video/media/media_time.h"

namespace qf::media {
namespace {

// The four special values shared by every test below.
const MediaTime kInvalid = MediaTime::invalidTime();
const MediaTime kPlusInf = MediaTime::positiveInfinityTime();
const MediaTime kMinusInf = MediaTime::negativeInfinityTime();
const MediaTime kIndefinite = MediaTime::indefiniteTime();

TEST(MediaTime, ArithmeticFollowsTheFlags) {
    struct Case {
        MediaTime a, b;
        MediaTime sum;
    };
    const Case cases[] = {
        {MediaTime::make(1, 2), MediaTime::make(1, 3), MediaTime::make(5, 6)},
        {MediaTime::make(3, 600), MediaTime::make(-3, 600), MediaTime::make(0, 600)},
        {MediaTime::make(1, 2), kPlusInf, kPlusInf},
        {kMinusInf, MediaTime::make(7, 1), kMinusInf},
        {kPlusInf, kMinusInf, kInvalid},
        {kIndefinite, MediaTime::make(1, 1), kIndefinite},
        {kIndefinite, kInvalid, kInvalid},
        {MediaTime::make(1, 1), kInvalid, kInvalid},
    };
    for (const auto& c : cases) {
        const MediaTime sum = c.a + c.b;
        // The expected values are built without the rounding flag, so it is masked out of the sum
        // before the flags are compared.
        EXPECT_EQ(sum.flags & ~MediaTime::hasBeenRounded, c.sum.flags);
        if (c.sum.isNumeric()) {
            // compare ignores the scale, so 5/6 matches whatever scale the sum comes out in.
            EXPECT_EQ(compare(sum, c.sum), 0);
        }
    }
    // 5 − 3/2 is 7/2, which a double holds exactly as 3.5.
    EXPECT_EQ((MediaTime::make(5, 1) - MediaTime::make(3, 2)).seconds(), 3.5);
    // Like +∞ plus −∞, +∞ minus +∞ has no defined value.
    EXPECT_TRUE((kPlusInf - kPlusInf).isValid() == false);
}

TEST(MediaTime, SumsAreExactWheneverTheirLowestTermsShareAScale) {
    // 0/3000000 (zero in microseconds and 1/600 s) and the start of frame 3
    // of a 1/600 track of 1799 frames over 35981 ticks: their scales' least
    // common multiple is beyond 32 bits, that of their lowest terms is not.
    const MediaTime sum = MediaTime::make(0, 3'000'000) + MediaTime::make(107'943, 1'079'400);
    EXPECT_EQ(sum, MediaTime::make(107'943, 1'079'400));
    EXPECT_EQ(sum.flags & MediaTime::hasBeenRounded, 0u);
    // 1920/90000 is 8/375 in lowest terms, and its common scale with 1079400 is 5397000, which
    // fits in 32 bits. So the difference is exact, and adding the second term back restores the
    // first.
    const MediaTime difference = MediaTime::make(1'920, 90'000) - MediaTime::make(35'981, 1'079'400);
    EXPECT_EQ(difference.flags & MediaTime::hasBeenRounded, 0u);
    EXPECT_EQ(difference + MediaTime::make(35'981, 1'079'400), MediaTime::make(1'920, 90'000));
    // Where even those have none, the sum rounds to the larger scale.
    const MediaTime rounded = MediaTime::make(1, 2'147'483'629) + MediaTime::make(1, 2'147'483'587);
    EXPECT_NE(rounded.flags & MediaTime::hasBeenRounded, 0u);
    EXPECT_EQ(rounded.timescale, 2'147'483'629);
}

TEST(MediaTime, OrdersSpecialTimesAroundNumbers) {
    // Ordering: −∞, then the numbers ascending, then +∞, then indefinite, with invalid last.
    const MediaTime ordered[] = {kMinusInf,
                                 MediaTime::make(-1, 1),
                                 MediaTime::make(0, 1),
                                 MediaTime::make(1, 3),
                                 MediaTime::make(1, 2),
                                 kPlusInf,
                                 kIndefinite,
                                 kInvalid};
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        for (std::size_t j = 0; j < std::size(ordered); ++j) {
            // The expected sign follows the array index, so every value, invalid included,
            // compares equal to itself.
            EXPECT_EQ(compare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " vs " << j;
        }
    }
    // Equality goes by value, whatever the scale.
    EXPECT_EQ(MediaTime::make(1, 2), MediaTime::make(300, 600));
}

TEST(MediaTime, SecondsAndConversions) {
    EXPECT_TRUE(std::isnan(kInvalid.seconds()));
    EXPECT_TRUE(std::isnan(kIndefinite.seconds()));
    EXPECT_EQ(kPlusInf.seconds(), INFINITY);
    // 0.4 s at scale 600 is exactly 240 ticks.
    EXPECT_EQ(MediaTime::makeWithSeconds(0.4, 600).value, 240);
    EXPECT_FALSE(MediaTime::make(1, 0).isValid());
    const MediaTime third = MediaTime::make(1, 3).convertScale(44100);
    EXPECT_EQ(third.value, 14700);
    // 1/7 s is about 1.43 tenths, which is not a whole tick, so the conversion is flagged as
    // rounded.
    EXPECT_NE(MediaTime::make(1, 7).convertScale(10).flags & MediaTime::hasBeenRounded, 0u);
    // A negative second member makes a range invalid, while +∞ as the second member does not.
    EXPECT_FALSE((MediaTimeRange{MediaTime::zero(), MediaTime::make(-1, 1)}).isValid());
    EXPECT_TRUE((MediaTimeRange{MediaTime::zero(), kPlusInf}).isValid());
}

}  // namespace
}  // namespace qf::media
