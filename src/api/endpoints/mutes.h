#pragma once

// Mutes family: muting and unmuting a user, and the muted users (as ids or users).
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (mutes_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct CursorOptions {
    std::optional<std::string> cursor = std::nullopt;
};

struct MuteUsersOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

}  // namespace qf
