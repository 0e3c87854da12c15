#pragma once

// How a movie or a selection rates against the service's length limits.

#include <cstdint>

#include "video/media/media_time.h"

namespace qf {

// The rating the window shows, in this order.
enum class TrimState {
    ok,           // within the limits
    autoTrimmed,  // the movie was longer than the limit; its start is selected
    tooLong,      // the user's selection is longer than the limit; its start is sent
    tooShort,     // the movie is shorter than the shortest the service takes
};

struct TrimLength {
    enum class Rating { ok, tooShort, tooLong, unavailable };

    Rating rating = Rating::unavailable;
    float seconds = 0;  // the rated length; 0 when unavailable

    friend bool operator==(const TrimLength&, const TrimLength&) = default;
};

inline constexpr double shortestMovieSeconds = 1.0;
inline constexpr double longestSelectionSeconds = 140.0;

// Rates a length exactly, against bounds made in timescale (the movie's
// duration's; when that has none, in milliseconds): under 1.0 s too short,
// over 140.0 s too long, both bounds included in ok. A length that is not a
// number is unavailable.
TrimLength rateTrimLength(const media::MediaTime& length, std::int32_t timescale);

}  // namespace qf
