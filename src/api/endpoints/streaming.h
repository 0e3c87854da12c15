#pragma once

// Streaming family: the filtered, sample, firehose, user and site streams.
// Each returns the running request; call stop() on it to end the stream.
// progress receives every message (and, when the connection closes normally
// after a single document, that document); stallWarning receives the
// messages whose "warning" member is an object.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (streaming_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct TweetFilterOptions {
    std::optional<std::vector<std::string>> follow = std::nullopt;
    std::optional<std::vector<std::string>> track = std::nullopt;
    std::optional<std::vector<std::string>> locations = std::nullopt;
    std::optional<bool> delimited = std::nullopt;
    std::optional<bool> stallWarnings = std::nullopt;
    std::optional<std::string> filterLevel = std::nullopt;
    std::optional<std::vector<std::string>> language = std::nullopt;
};

struct SampleStreamOptions {
    std::optional<bool> delimited = std::nullopt;
    std::optional<bool> stallWarnings = std::nullopt;
    std::optional<std::string> filterLevel = std::nullopt;
    std::optional<std::vector<std::string>> language = std::nullopt;
};

struct FirehoseStreamOptions {
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> delimited = std::nullopt;
    std::optional<bool> stallWarnings = std::nullopt;
    std::optional<std::string> filterLevel = std::nullopt;
    std::optional<std::vector<std::string>> language = std::nullopt;
};

struct UserStreamOptions {
    std::optional<bool> delimited = std::nullopt;
    std::optional<bool> stallWarnings = std::nullopt;
    // true sends "with" = "user"; false sends nothing.
    std::optional<bool> includeMessagesFromUserOnly = std::nullopt;
    // true sends "replies" = "all"; false sends nothing.
    std::optional<bool> includeReplies = std::nullopt;
    std::optional<std::vector<std::string>> track = std::nullopt;
    std::optional<std::vector<std::string>> locations = std::nullopt;
    std::optional<bool> stringifyFriendIDs = std::nullopt;
    std::optional<std::string> filterLevel = std::nullopt;
    std::optional<std::vector<std::string>> language = std::nullopt;
};

struct SiteStreamOptions {
    std::optional<bool> delimited = std::nullopt;
    std::optional<bool> stallWarnings = std::nullopt;
    // true sends "with" = "user"; false sends nothing.
    std::optional<bool> restrictToUserMessages = std::nullopt;
    // true sends "replies" = "all"; false sends nothing.
    std::optional<bool> includeReplies = std::nullopt;
    std::optional<bool> stringifyFriendIDs = std::nullopt;
    // The users whose messages the stream carries ("follow"); the service
    // requires it.
    std::optional<std::vector<std::string>> follow = std::nullopt;
};

}  // namespace qf
