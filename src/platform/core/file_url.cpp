/*
 * Converts between absolute paths and file URLs by percent-escaping and decoding bytes, and offers
 * loose checks of URL syntax. fileURLForPath escapes every byte except unreserved characters and
 * '/'. localPathForFileURL reverses it after stripping the scheme, an empty or "localhost" host,
 * and any query or fragment. Both work byte by byte, so each byte of a multibyte UTF-8 character
 * is escaped separately.
 */
#include "platform/core/file_url.h"

#include <cstring>

namespace qf {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Uses upper-case hex digits: byte 0x20 becomes "%20".
void appendEscaped(std::string& out, unsigned char byte) {
    out.push_back('%');
    out.push_back(hexDigits[byte >> 4]);
    out.push_back(hexDigits[byte & 0x0F]);
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string fileURLForPath(const std::filesystem::path& absolutePath) {
    std::string url = "file://";
    for (const char c : absolutePath.native()) {
        if (isUnreserved(c) || c == '/') {
            url.push_back(c);
        } else {
            appendEscaped(url, static_cast<unsigned char>(c));
        }
    }
    return url;
}

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size ensures both digits exist. A '%' near the end, or one followed by non-hex
        // characters, is copied literally: "%4" stays "%4", while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // Skipping both digits means a decoded '%' is never decoded again: "%2541" gives
            // "%41".
            i += 2;
        } else {
            out.push_back(plusIsSpace && text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

bool hasFileScheme(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // ORing in 0x20 lowercases ASCII letters only, so "FILE:" matches; other characters are
        // compared as they are.
        const char c = isAlpha(text[i]) ? static_cast<char>(text[i] | 0x20) : text[i];
        if (c != scheme[i]) return false;
    }
    return true;
}

std::optional<std::filesystem::path> localPathForFileURL(std::string_view url, bool allowPlainPath) {
    std::string_view rest;
    if (hasFileScheme(url)) {
        rest = url.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) return std::nullopt;
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return std::nullopt;  // another host's file
            rest.remove_prefix(slash);
        }
    } else if (allowPlainPath) {
        rest = url;
    } else {
        return std::nullopt;
    }
    // Plain paths must be absolute too; "tmp/x" is rejected.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Cuts at the first '?' or '#' before decoding, so an escaped "%3F" stays in the path as '?'.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = percentDecoded(rest);
    // A decoded "%00" would cut the path short in C APIs, so it rejects the whole URL.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(std::move(path));
}

bool isURL(std::string_view text) {
    const std::size_t colon = text.find(':');
    // The scheme must start with a letter and hold only letters, digits, '+', '-' and '.'. Spaces
    // and other unlisted characters after the colon fail, so "mailto:a b" is not a URL.
    if (colon == 0 || colon == std::string_view::npos || !isAlpha(text.front())) return false;
    for (const char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    static constexpr const char* reserved = ":/?#[]@!$&'()*+,;=";
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
            i += 2;
        } else if (!isUnreserved(c) && (c == '\0' || std::strchr(reserved, c) == nullptr)) {
            return false;
        }
    }
    return true;
}

std::string escapingWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Escapes only the six ASCII white-space characters, so a tab becomes "%09" and everything
        // else passes through.
        if (isWhiteSpace(c)) {
            appendEscaped(out, static_cast<unsigned char>(c));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace qf
