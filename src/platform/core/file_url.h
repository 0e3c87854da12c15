#pragma once

// File URLs and URL text (RFC 3986, RFC 8089): building the URL of a local
// path, reading the path back, and telling whether text is a URL at all.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

// "file://" and the absolute path, every byte other than an unreserved
// character or "/" percent-encoded ("/tmp/a b.mov" → "file:///tmp/a%20b.mov").
// A directory path keeps its trailing "/".
std::string fileURLForPath(const std::filesystem::path& absolutePath);

// text with every "%" followed by two hexadecimal digits replaced by the byte
// they name (any other "%" stays as it is), and with plusIsSpace every "+" by
// a space (as web forms encode their values).
std::string percentDecoded(std::string_view text, bool plusIsSpace = false);

// Whether text begins with the scheme "file:", in any case.
bool hasFileScheme(std::string_view text);

// The local path a file URL names: "file://" (the scheme in any case) with an empty or "localhost"
// authority, or "file:" directly followed by an absolute path; percent-escapes
// decoded; a query or fragment ignored. Plain absolute paths are taken as
// they are when allowPlainPath is set. Nullopt for anything else, and for a
// path that would hold a NUL.
std::optional<std::filesystem::path> localPathForFileURL(std::string_view url, bool allowPlainPath = false);

// Whether text is an absolute URL: a scheme, ":", then only characters a URL
// may hold (unreserved, reserved, "%" with two hexadecimal digits).
bool isURL(std::string_view text);

// text with every white-space character (space, tab, line and page breaks)
// percent-encoded.
std::string escapingWhiteSpace(std::string_view text);

}  // namespace qf
