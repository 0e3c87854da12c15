/*
 * Arithmetic and comparison for rational times that may also be invalid, indefinite or infinite.
 * Sums choose a shared timescale and rescale through 128-bit products. The result is marked as
 * rounded when a value cannot be carried over exactly. Comparison orders special times by rank and
 * numeric times by cross-multiplication, and minimum, maximum and range validity build on it.
 */
#include "video/media/media_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace qf::media {
namespace {

using Wide = __int128_t;

// Covers both infinities and indefinite but not invalid, which callers check first.
bool isSpecial(const MediaTime& t) {
    return (t.flags & (MediaTime::positiveInfinity | MediaTime::negativeInfinity | MediaTime::indefinite)) !=
           0;
}

// The least common multiple of two time scales, when it fits.
std::optional<std::int32_t> commonScale(std::int32_t a, std::int32_t b) {
    if (a == b) return a;
    // Example: 600 and 90000 give 180000; 30000 and 90001 give 2700030000, which is past the int32
    // limit, so there is no common scale.
    const std::int64_t lcm = std::lcm(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    if (lcm <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(lcm);
    }
    return std::nullopt;
}

// The same time in lowest terms (zero as 0/1).
MediaTime reduced(const MediaTime& t) {
    // Example: 0/3000000 reduces to 0/1, since gcd(0, n) is n.
    const std::int64_t divisor = std::gcd(t.value, static_cast<std::int64_t>(t.timescale));
    MediaTime result = t;
    result.value = t.value / divisor;
    result.timescale = static_cast<std::int32_t>(t.timescale / divisor);
    return result;
}

// value × to / from, rounded half away from zero; sets `rounded` when inexact.
std::int64_t rescale(std::int64_t value, std::int32_t from, std::int32_t to, bool& rounded) {
    // Example: 1 at scale 3 taken to scale 2 is 2/3, with remainder 2; since 2×2 ≥ 3 it rounds to
    // 1 and flags rounding.
    const Wide numerator = static_cast<Wide>(value) * to;
    Wide quotient = numerator / from;
    const Wide remainder = numerator % from;
    if (remainder != 0) {
        rounded = true;
        // Integer division truncates toward zero, so the correction follows the numerator's sign.
        if (2 * (remainder < 0 ? -remainder : remainder) >= from) {
            quotient += numerator < 0 ? -1 : 1;
        }
    }
    return static_cast<std::int64_t>(quotient);
}

// Ranks order −∞ < numeric < +∞ < indefinite < invalid; times that share a special rank compare
// equal.
int specialRank(const MediaTime& t) {
    if (!t.isValid()) return 4;
    if (t.isIndefinite()) return 3;
    if (t.isPositiveInfinity()) return 2;
    if (t.isNegativeInfinity()) return 0;
    return 1;
}

MediaTime negate(const MediaTime& t) {
    // Invalid and indefinite pass through, so a − b treats them as operator+ does.
    if (!t.isValid() || t.isIndefinite()) return t;
    if (t.isPositiveInfinity()) return MediaTime::negativeInfinityTime();
    if (t.isNegativeInfinity()) return MediaTime::positiveInfinityTime();
    MediaTime result = t;
    result.value = -t.value;
    return result;
}

}  // namespace

// A non-positive timescale gives an invalid time instead of a time with no usable divisor.
MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale) {
    if (timescale <= 0) {
        return invalidTime();
    }
    return MediaTime{value, timescale, valid, 0};
}

MediaTime MediaTime::makeWithSeconds(double seconds, std::int32_t timescale) {
    if (timescale <= 0 || std::isnan(seconds)) {
        return invalidTime();
    }
    if (std::isinf(seconds)) {
        return seconds > 0 ? positiveInfinityTime() : negativeInfinityTime();
    }
    // Example: 0.5 s at timescale 3 is 1.5 ticks; it rounds to 2 and is flagged as rounded.
    const double ticks = std::round(seconds * timescale);
    MediaTime result = make(static_cast<std::int64_t>(ticks), timescale);
    if (ticks != seconds * timescale) {
        result.flags |= hasBeenRounded;
    }
    return result;
}

double MediaTime::seconds() const {
    if (!isValid() || isIndefinite()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(value) / timescale;
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale) const {
    if (!isNumeric() || newTimescale <= 0) {
        // With a valid new scale, non-numeric times come back unchanged; a non-positive scale
        // always gives invalid.
        return newTimescale <= 0 ? invalidTime() : *this;
    }
    bool rounded = false;
    MediaTime result = make(rescale(value, timescale, newTimescale, rounded), newTimescale);
    result.flags |= (flags & hasBeenRounded) | (rounded ? hasBeenRounded : 0u);
    return result;
}

MediaTime operator+(const MediaTime& a, const MediaTime& b) {
    if (!a.isValid() || !b.isValid()) return MediaTime::invalidTime();
    if (a.isIndefinite() || b.isIndefinite()) return MediaTime::indefiniteTime();
    if (isSpecial(a) || isSpecial(b)) {
        const bool pos = a.isPositiveInfinity() || b.isPositiveInfinity();
        const bool neg = a.isNegativeInfinity() || b.isNegativeInfinity();
        // +∞ plus −∞ has no value and gives invalid; one infinity with a finite time gives that
        // infinity.
        if (pos && neg) return MediaTime::invalidTime();
        return pos ? MediaTime::positiveInfinityTime() : MediaTime::negativeInfinityTime();
    }
    // A common scale of the two as they are; else of the two in lowest
    // terms (0/3000000 and 107943/1079400 have none of their own); else the
    // larger, rounding.
    MediaTime x = a;
    MediaTime y = b;
    std::optional<std::int32_t> common = commonScale(x.timescale, y.timescale);
    if (!common) {
        x = reduced(a);
        y = reduced(b);
        common = commonScale(x.timescale, y.timescale);
    }
    // With no common scale even in lowest terms, the larger timescale is used and the other side
    // is rounded into it.
    const std::int32_t scale = common.value_or(std::max(x.timescale, y.timescale));
    bool rounded = false;
    // Both rescales set one flag, so inexactness on either side marks the sum.
    const std::int64_t av = rescale(x.value, x.timescale, scale, rounded);
    const std::int64_t bv = rescale(y.value, y.timescale, scale, rounded);
    MediaTime result = MediaTime::make(av + bv, scale);
    result.flags |=
        ((a.flags | b.flags) & MediaTime::hasBeenRounded) | (rounded ? MediaTime::hasBeenRounded : 0u);
    return result;
}

// Subtraction adds the negation, so +∞ − +∞ becomes +∞ + −∞, which is invalid.
MediaTime operator-(const MediaTime& a, const MediaTime& b) { return a + negate(b); }

int compare(const MediaTime& a, const MediaTime& b) {
    const int ra = specialRank(a);
    const int rb = specialRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra != 1) return 0;
    // The 128-bit cross products compare the two fractions exactly, without rounding.
    const Wide left = static_cast<Wide>(a.value) * b.timescale;
    const Wide right = static_cast<Wide>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

// On a tie the first argument comes back, with its timescale and flags.
MediaTime minimum(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0 ? a : b; }

MediaTime maximum(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0 ? a : b; }

bool MediaTimeRange::isValid() const {
    // A duration must be a number of zero or more, or +∞; indefinite and −∞ durations make the
    // range invalid.
    return start.isValid() && duration.isValid() && !duration.isIndefinite() &&
           compare(duration, MediaTime::zero()) >= 0;
}

}  // namespace qf::media
