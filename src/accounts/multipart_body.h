#pragma once

// The multipart/form-data bodies of the media upload's APPEND requests,
// written with the multipart writers of api/core/multipart.h. Bodies are bytes
// held in std::string, as the URL session takes them.

#include <cstddef>
#include <string>
#include <string_view>

namespace qf {

// The boundary of every APPEND body.
inline constexpr std::string_view uploadBoundary = "----------rNdZhRgTnOUcPhJtQe";

// The whole APPEND body of one chunk: the three text parts ("command",
// "media_id", "segment_index"), the file part "media" named "video.mp4" of
// type "application/octet-stream", and the closing delimiter.
std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                              std::string_view chunk);

// The number of chunks of a file of fileSize bytes cut at chunkSize.
std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize);

}  // namespace qf
