#pragma once

// Favorites family: recently favorited tweets, favoriting and unfavoriting.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (favorites_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct FavoritesListOptions {
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
};

}  // namespace qf
