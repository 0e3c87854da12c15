#pragma once

// Direct-messages family: received and sent messages, one message, deleting
// and sending.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (direct_messages_members.h).

#include <cstdint>
#include <optional>
#include <string>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct DirectMessagesOptions {
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

struct SentDirectMessagesOptions {
    std::optional<std::string> sinceID = std::nullopt;
    std::optional<std::string> maxID = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;
    std::optional<std::int64_t> page = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
};

}  // namespace qf
