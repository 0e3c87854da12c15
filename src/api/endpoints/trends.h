#pragma once

// Trends family: the trends of a place, the places with trends, and the
// places with trends closest to a coordinate.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (trends_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct TrendsPlaceOptions {
    // Only true sends "exclude" = "hashtags"; false sends nothing.
    std::optional<bool> excludeHashtags = std::nullopt;
};

}  // namespace qf
