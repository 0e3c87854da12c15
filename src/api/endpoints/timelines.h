#pragma once

// Timelines family: mentions, a user's tweets, the home timeline and the
// retweets of the user's own tweets.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (timelines_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct TimelineOptions {
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
    std::optional<bool> trimUser = std::nullopt;
    std::optional<bool> contributorDetails = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
};

}  // namespace qf
