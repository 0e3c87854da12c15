#pragma once

// Users family: looking up, showing and searching users, and the profile banner.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (users_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct SearchUsersOptions {
    std::optional<std::int64_t> page = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
};

struct ProfileBannerOptions {
    std::optional<std::int64_t> width = std::nullopt;
    std::optional<std::int64_t> height = std::nullopt;
    std::optional<std::int64_t> offsetLeft = std::nullopt;
    std::optional<std::int64_t> offsetTop = std::nullopt;
};

}  // namespace qf
