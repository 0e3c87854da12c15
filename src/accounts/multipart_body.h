#pragma once

// The multipart/form-data bodies of the media upload's APPEND requests.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

using Bytes = std::vector<std::byte>;

// The boundary of every APPEND body.
inline constexpr std::string_view uploadBoundary = "----------rNdZhRgTnOUcPhJtQe";

// One text part per entry, in the map's order: CR LF "--" boundary CR LF, the
// Content-Disposition line with the key, an empty line, the value.
void appendMultipartParameters(Bytes& body, const std::map<std::string, std::string>& parameters,
                               std::string_view boundary);

// One file part: CR LF "--" boundary CR LF, the Content-Disposition line with
// the name and, when given, the file name, the Content-Type line (default
// "application/octet-stream"), an empty line, the bytes.
void appendMultipartFile(Bytes& body, std::span<const std::byte> data, std::string_view name,
                         const std::optional<std::string>& fileName,
                         const std::optional<std::string>& mimeType, std::string_view boundary);

// The whole APPEND body of one chunk: the three text parts ("command",
// "media_id", "segment_index"), the file part "media" named "video.mp4" of
// type "application/octet-stream", and the closing delimiter.
Bytes appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                        std::span<const std::byte> chunk);

// The number of chunks of a file of fileSize bytes cut at chunkSize.
std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize);

}  // namespace qf
