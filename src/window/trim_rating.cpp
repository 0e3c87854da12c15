/*
 * Rates a media length against the fixed shortest and longest bounds, building each bound in the
 * caller's timescale so the comparison stays exact; a non-numeric length stays unavailable.
 */
#include "window/trim_rating.h"

namespace qf {

TrimLength rateTrimLength(const media::MediaTime& length, std::int32_t timescale) {
    if (!length.isNumeric()) return {};
    // A missing timescale falls back to 1000, so the 1.0 s bound becomes 1000 units.
    if (timescale <= 0) timescale = 1000;
    const auto seconds = static_cast<float>(length.seconds());
    if (length < media::MediaTime::makeWithSeconds(shortestMovieSeconds, timescale)) {
        return {TrimLength::Rating::tooShort, seconds};
    }
    if (length > media::MediaTime::makeWithSeconds(longestSelectionSeconds, timescale)) {
        return {TrimLength::Rating::tooLong, seconds};
    }
    return {TrimLength::Rating::ok, seconds};
}

}  // namespace qf
