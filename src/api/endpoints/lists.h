#pragma once

// Lists family: reading, creating, changing and deleting lists, a list's
// tweets, members and subscribers.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (lists_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct ReverseOptions {
    std::optional<bool> reverse = std::nullopt;
};

struct ListTweetsOptions {
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> includeRTs = std::nullopt;
};

struct ListMembershipsOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<bool> filterToOwnedLists = std::nullopt;
};

// A page of a list's members or subscribers.
struct ListUsersOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

struct UpdateListOptions {
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> description = std::nullopt;
};

struct CreateListOptions {
    std::optional<std::string> description = std::nullopt;
};

// A page of a user's owned or subscribed lists; count is text here.
struct UserListsOptions {
    std::optional<std::string> count = std::nullopt;
    std::optional<std::string> cursor = std::nullopt;
};

}  // namespace qf
