#pragma once

// Rational media time with the platform's flags: a time is valid or invalid;
// a valid time is numeric, positive or negative infinity, or indefinite.
// Arithmetic and comparison follow those flags.

#include <cstdint>

namespace qf::media {

struct MediaTime {
    enum Flag : std::uint32_t {
        valid = 1u << 0,
        hasBeenRounded = 1u << 1,
        positiveInfinity = 1u << 2,
        negativeInfinity = 1u << 3,
        indefinite = 1u << 4,
    };

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;
    std::int64_t epoch = 0;

    // value / timescale seconds; invalid when timescale is not positive.
    static MediaTime make(std::int64_t value, std::int32_t timescale);
    // seconds rounded to the nearest tick of timescale.
    static MediaTime makeWithSeconds(double seconds, std::int32_t timescale);
    static MediaTime zero() { return make(0, 1); }
    static MediaTime invalidTime() { return MediaTime{}; }
    static MediaTime positiveInfinityTime() { return MediaTime{0, 0, valid | positiveInfinity, 0}; }
    static MediaTime negativeInfinityTime() { return MediaTime{0, 0, valid | negativeInfinity, 0}; }
    static MediaTime indefiniteTime() { return MediaTime{0, 0, valid | indefinite, 0}; }

    bool isValid() const { return (flags & valid) != 0; }
    bool isPositiveInfinity() const { return isValid() && (flags & positiveInfinity) != 0; }
    bool isNegativeInfinity() const { return isValid() && (flags & negativeInfinity) != 0; }
    bool isIndefinite() const { return isValid() && (flags & indefinite) != 0; }
    // Valid and neither infinite nor indefinite.
    bool isNumeric() const {
        return isValid() && (flags & (positiveInfinity | negativeInfinity | indefinite)) == 0;
    }

    // Seconds as a double: NaN when invalid or indefinite, ±infinity when infinite.
    double seconds() const;
    // The same instant in another time scale, rounded to the nearest tick.
    MediaTime convertScale(std::int32_t newTimescale) const;
};

// Sum and difference. Invalid wins over everything, then indefinite; infinities
// absorb numbers, and +∞ plus −∞ is invalid. Numeric results use a common
// time scale: the least common multiple when it fits, else that of the two
// in lowest terms, else the larger scale (rounding).
MediaTime operator+(const MediaTime& a, const MediaTime& b);
MediaTime operator-(const MediaTime& a, const MediaTime& b);

// −1, 0 or 1. Order: −∞ < numeric < +∞ < indefinite < invalid; numeric times
// compare by their exact value whatever their time scales.
int compare(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
inline bool operator<(const MediaTime& a, const MediaTime& b) { return compare(a, b) < 0; }
inline bool operator>(const MediaTime& a, const MediaTime& b) { return compare(a, b) > 0; }
inline bool operator<=(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0; }
inline bool operator>=(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0; }
MediaTime minimum(const MediaTime& a, const MediaTime& b);
MediaTime maximum(const MediaTime& a, const MediaTime& b);

struct MediaTimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::zero();

    // start + duration.
    MediaTime end() const { return start + duration; }
    // Both times valid and the duration neither negative nor indefinite.
    bool isValid() const;
};

}  // namespace qf::media
