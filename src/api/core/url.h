#pragma once

// URL text helpers of the HTTP layer. URLs are held as their absolute text.

#include <optional>
#include <string>
#include <string_view>

namespace qf {

// Whether text is an absolute http or https URL that the URL session can send:
// a scheme, "://", a non-empty host, and only printable ASCII without spaces.
bool isUsableHTTPURL(std::string_view text);

// A relative path resolved against base (RFC 3986 section 5.2, dot segments
// removed). Rejected (none): an empty path, a reference with its own scheme or
// authority, and any result that isUsableHTTPURL refuses.
std::optional<std::string> urlByResolvingPath(std::string_view base, std::string_view path);

// URL.append(queryString:): an empty query leaves url unchanged; otherwise a
// trailing "?" is dropped, then "&" (when the text still holds a "?") or "?"
// and the query are appended.
std::string urlAppendingQueryString(std::string_view url, std::string_view query);

// URL.isSameFile(as:): true for equal texts; otherwise both file URLs (or
// plain absolute paths) are looked up on the file system and compared by
// device and inode. False when either lookup fails.
bool urlIsSameFile(std::string_view url, std::string_view other);

}  // namespace qf
