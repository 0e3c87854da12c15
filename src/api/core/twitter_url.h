#pragma once

// The service's base URLs. Each ends in "/"; a request's path is resolved
// against one of them.
//
// By default they are the service's public hosts over HTTPS: api, upload,
// stream, userStream and siteStream with "/1.1/", oauth the API host's root.
// When the environment variable QUILLFRAME_SERVICE_URL names a root (for
// example http://127.0.0.1:8080), every base URL uses it instead: the first
// five become <root>/1.1/ and oauth becomes <root>/. The variable is read on
// every call, so tests may set it at any time before building a request.

#include <optional>
#include <string>
#include <string_view>

namespace qf {

enum class TwitterURL { api, upload, stream, userStream, siteStream, oauth };

// The absolute base URL of the case; always ends in "/".
std::string baseURL(TwitterURL base);

// The name of the environment variable that overrides every host.
inline constexpr const char* serviceURLEnvironmentVariable = "QUILLFRAME_SERVICE_URL";

// path resolved against the base URL: a relative path is appended to the base
// (whose last segment is empty). None when the result is not a usable URL
// (an empty path, a path that names another scheme or host, white space,
// control characters or characters outside ASCII).
std::optional<std::string> resolveURL(TwitterURL base, std::string_view path);

}  // namespace qf
