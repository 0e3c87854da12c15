#pragma once

// The writers of multipart/form-data bodies, shared by HTTPRequest and the
// media upload's APPEND bodies. Each appends straight to the body, which holds
// bytes in a std::string as the URL session takes them. A body is its parts
// in order, then the closing delimiter.

#include <optional>
#include <string>
#include <string_view>

namespace qf {

// One text part: CR LF "--" boundary CR LF, the Content-Disposition line with
// the name, an empty line, the value.
void appendMultipartText(std::string& body, std::string_view name, std::string_view value,
                         std::string_view boundary);

// One file part: CR LF "--" boundary CR LF, the Content-Disposition line with
// the name and, when given, the file name, the Content-Type line (default
// "application/octet-stream"), an empty line, the bytes.
void appendMultipartFile(std::string& body, std::string_view data, std::string_view name,
                         const std::optional<std::string>& fileName,
                         const std::optional<std::string>& mimeType, std::string_view boundary);
// The same part up to its bytes, for a caller that puts them in place itself.
void appendMultipartFileHead(std::string& body, std::string_view name,
                             const std::optional<std::string>& fileName,
                             const std::optional<std::string>& mimeType, std::string_view boundary);

// The closing delimiter: CR LF "--" boundary "--" CR LF.
void appendMultipartEnd(std::string& body, std::string_view boundary);

}  // namespace qf
