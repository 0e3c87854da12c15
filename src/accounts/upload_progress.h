#pragma once

// How the upload's phases map to one progress fraction from 0 to 1: the chunks
// fill the first 0.8, the service's processing the last 0.2, and the posted
// tweet reports 1.0. Single-precision arithmetic throughout.

#include <cstdint>

namespace qf {

// While chunk `segment` is being sent and `totalBytesSent` bytes of its body
// have gone out. The bytes include the multipart framing, so the last chunk can
// report slightly above 0.8.
inline float appendProgress(std::int64_t segment, std::int64_t chunkSize, std::int64_t totalBytesSent,
                            std::uint64_t fileSize) {
    const auto sent = static_cast<float>(segment * chunkSize + totalBytesSent);
    return sent / static_cast<float>(fileSize) * 0.8f;
}

// While the service processes the video and reports `percent` (whole percent).
inline float processingProgress(std::int64_t percent) {
    return 0.8f + static_cast<float>(percent) / 100.0f * 0.2f;
}

inline constexpr float tweetedProgress = 1.0f;

}  // namespace qf
