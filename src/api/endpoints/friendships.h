#pragma once

// Friendships family: friends and followers (as ids or users), pending
// follow requests, following, unfollowing, friendship settings and relationships.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (friendships_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct FollowIDsOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<bool> stringifyIDs = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
};

struct PendingFollowRequestsOptions {
    std::optional<std::string> cursor = std::nullopt;
    // Text, sent as written ("true" or "false").
    std::optional<std::string> stringifyIDs = std::nullopt;
};

struct FollowUserOptions {
    std::optional<bool> follow = std::nullopt;
};

struct UpdateFriendshipOptions {
    std::optional<bool> device = std::nullopt;
    std::optional<bool> retweets = std::nullopt;
};

struct FollowListOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
    std::optional<bool> includeUserEntities = std::nullopt;
};

}  // namespace qf
