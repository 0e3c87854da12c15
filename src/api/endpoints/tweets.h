#pragma once

// Tweets family: reading, posting, deleting and retweeting tweets, oEmbed,
// retweeters, lookup, and the two calls that carry media.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (tweets_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct GetRetweetsOptions {
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> trimUser = std::nullopt;
};

struct GetTweetOptions {
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> trimUser = std::nullopt;
    std::optional<bool> includeMyRetweet = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
};

struct TrimUserOptions {
    std::optional<bool> trimUser = std::nullopt;
};

struct PostTweetOptions {
    std::optional<std::string> inReplyToStatusID = std::nullopt;
    std::optional<Coordinate> coordinate = std::nullopt;
    // A place id is the service's hexadecimal text; it wins over coordinate.
    std::optional<std::string> placeID = std::nullopt;
    std::optional<bool> trimUser = std::nullopt;
    // Sent as "media_ids" only when not empty.
    std::optional<std::vector<std::string>> mediaIDs = std::nullopt;
};

struct OembedOptions {
    std::optional<std::int64_t> maxWidth = std::nullopt;
    std::optional<bool> hideMedia = std::nullopt;
    std::optional<bool> hideThread = std::nullopt;
    std::optional<bool> omitScript = std::nullopt;
    std::optional<std::string> align = std::nullopt;
    std::optional<std::string> related = std::nullopt;
    std::optional<std::string> lang = std::nullopt;
};

struct TweetRetweetersOptions {
    std::optional<std::string> cursor = std::nullopt;
    std::optional<bool> stringifyIDs = std::nullopt;
};

struct LookupTweetsOptions {
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> map = std::nullopt;
};

struct PostTweetWithMediaOptions {
    std::optional<std::string> inReplyToStatusID = std::nullopt;
    std::optional<Coordinate> coordinate = std::nullopt;
    std::optional<std::string> placeID = std::nullopt;
    std::optional<bool> trimUser = std::nullopt;
};

struct PostMediaOptions {
    std::optional<UsersTag> additionalOwners = std::nullopt;
};

}  // namespace qf
