#pragma once

// The multipart/form-data bodies of the media upload's APPEND requests,
// written with the multipart writers of api/core/multipart.h. Bodies are bytes
// held in std::string, as the URL session takes them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

// The boundary of every APPEND body.
inline constexpr std::string_view uploadBoundary = "----------rNdZhRgTnOUcPhJtQe";

// The whole APPEND body of one chunk: the three text parts ("command",
// "media_id", "segment_index"), the file part "media" named "video.mp4" of
// type "application/octet-stream", and the closing delimiter.
std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex, std::string_view chunk);

// The same body for a chunk of chunkBytes bytes that `read` writes straight
// into their place in the body, so that they are copied once, from their
// source; nothing when `read` returns false.
using ChunkReader = std::function<bool(char* into, std::size_t count)>;
std::optional<std::string> appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                                             std::size_t chunkBytes, const ChunkReader& read);

// The number of chunks of a file of fileSize bytes cut at chunkSize.
std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize);

}  // namespace qf
