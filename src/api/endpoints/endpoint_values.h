#pragma once

// The values that the endpoint wrappers of Chirp take and hand back: the
// parameter tags, coordinates and the closure forms of their results.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/core/json.h"
#include "api/endpoints/parameter_tags.h"

namespace qf {

// A point on the earth; sent as the two parameters "lat" and "long".
struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

// The address of a tweet, for the oEmbed call that takes a URL rather than an id.
struct TweetURL {
    std::string absoluteString;
};

// Options that several families share.
struct IncludeEntitiesOptions {
    std::optional<bool> includeEntities = std::nullopt;
};

// The two flags that many calls returning users take.
struct EntitiesStatusOptions {
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

// The closure forms of a wrapper's success. Every one runs on the main queue;
// an empty std::function means that the caller wants nothing.
//
// The whole response, or one member of it.
using JSONResultHandler = std::function<void(const JSON&)>;
// Two members of the response, in the order of their keys (search).
using JSONPairHandler = std::function<void(const JSON& first, const JSON& second)>;
// One page of a cursored list: the page's member, then the previous and the
// next cursor, each present only when the response holds it as a JSON string.
using CursoredHandler = std::function<void(const JSON& page, const std::optional<std::string>& previousCursor,
                                           const std::optional<std::string>& nextCursor)>;
// A stall warning of a stream: its "code", "message" and "percent_full".
using StallWarningHandler =
    std::function<void(const std::optional<std::string>& code, const std::optional<std::string>& message,
                       const std::optional<std::int64_t>& percentFull)>;

}  // namespace qf
