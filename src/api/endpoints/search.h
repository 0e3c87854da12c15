#pragma once

// Search family: a tweet search, handing over "statuses" and "search_metadata".
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (search_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct SearchTweetOptions {
    std::optional<std::string> geocode = std::nullopt;
    std::optional<std::string> lang = std::nullopt;
    std::optional<std::string> locale = std::nullopt;
    std::optional<std::string> resultType = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<std::string> until = std::nullopt;
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<std::string> callback = std::nullopt;
};

}  // namespace qf
