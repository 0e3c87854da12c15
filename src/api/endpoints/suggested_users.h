#pragma once

// Suggested-users family: the suggestion categories, one category and its members.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (suggested_users_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct LanguageOptions {
    std::optional<std::string> lang = std::nullopt;
};

}  // namespace qf
