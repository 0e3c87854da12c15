#pragma once

// Where the uploader's protocol stands. The request builders set it before
// their request starts, so each completion finds the state of its own request.

#include <cstdint>
#include <string>
#include <variant>

namespace qf::upload {

struct Append {
    std::string mediaId;
    std::int64_t segment = 0;
    std::int64_t retries = 0;  // resends of this chunk so far
};
struct Finalize {
    std::string mediaId;
};
struct Waiting {
    std::string mediaId;  // a STATUS request is in flight
};
struct NotStarted {};
struct Init {};
struct Tweeted {};

using UploadState = std::variant<Append, Finalize, Waiting, NotStarted, Init, Tweeted>;

}  // namespace qf::upload
