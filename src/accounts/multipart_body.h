#pragma once

// The multipart/form-data bodies of the media upload's APPEND requests. Bodies
// are bytes held in std::string, as the URL session takes them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

// The boundary of every APPEND body.
inline constexpr std::string_view uploadBoundary = "----------rNdZhRgTnOUcPhJtQe";

// One text part per entry, in the map's order: CR LF "--" boundary CR LF, the
// Content-Disposition line with the key, an empty line, the value.
void appendMultipartParameters(std::string& body, const std::map<std::string, std::string>& parameters,
                               std::string_view boundary);

// One file part: CR LF "--" boundary CR LF, the Content-Disposition line with
// the name and, when given, the file name, the Content-Type line (default
// "application/octet-stream"), an empty line, the bytes.
void appendMultipartFile(std::string& body, std::string_view data, std::string_view name,
                         const std::optional<std::string>& fileName,
                         const std::optional<std::string>& mimeType, std::string_view boundary);

// The whole APPEND body of one chunk: the three text parts ("command",
// "media_id", "segment_index"), the file part "media" named "video.mp4" of
// type "application/octet-stream", and the closing delimiter.
std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                              std::string_view chunk);

// The number of chunks of a file of fileSize bytes cut at chunkSize.
std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize);

}  // namespace qf
