#pragma once

// Blocks family: the blocked users (as users or ids), block and unblock.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (blocks_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct BlockedUsersOptions {
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
    std::optional<std::string> cursor = std::nullopt;
};

struct BlockedUsersIDsOptions {
    // Text, sent as written ("true" or "false").
    std::optional<std::string> stringifyIDs = std::nullopt;
    std::optional<std::string> cursor = std::nullopt;
};

}  // namespace qf
