/*
 * Text-level URL helpers: checking that an absolute http or https URL can be sent, resolving a
 * relative reference against a base URL, appending a query string and comparing two file
 * locations. urlByResolvingPath splits the base into origin and path, merges the reference's path,
 * removes dot segments with removeDotSegments and passes the joined text through isUsableHTTPURL,
 * so every URL it returns has passed that check. No state is kept between calls.
 */
#include "api/core/url.h"

#include <sys/stat.h>

#include <vector>

#include "platform/core/file_url.h"

namespace qf {

namespace {

bool isSchemeChar(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether the reference starts with "scheme:".
bool hasScheme(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A colon ends the scheme only after at least one valid character: ":x" has none and
        // "a/b:c" stops at "/", so neither counts as a scheme, while "mailto:x" does.
        if (c == ':') return i > 0;
        if (!isSchemeChar(c, i == 0)) return false;
    }
    return false;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path) {
    std::vector<std::string_view> out;
    bool trailingSlash = false;
    std::size_t pos = 0;
    // The leading slash is consumed here so that the first segment is not an empty one; the result
    // always starts with a slash again.
    if (!path.empty() && path.front() == '/') pos = 1;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        std::string_view segment =
            path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        bool last = slash == std::string_view::npos;
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            // ".." drops the previous segment when there is one, so "/../x" stays "/x"; a final
            // "." or ".." leaves a trailing slash.
            if (!out.empty()) out.pop_back();
            trailingSlash = last;
        } else {
            out.push_back(segment);
            trailingSlash = false;
        }
        if (last) break;
        pos = slash + 1;
    }
    // Example: "/1.1/a/../b" gives segments 1.1, a, .., b, keeps 1.1 and b and yields "/1.1/b";
    // "/a/." yields "/a/" through trailingSlash.
    std::string result = "/";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) result.push_back('/');
        result += out[i];
    }
    if (trailingSlash && result.back() != '/') result.push_back('/');
    return result;
}

}  // namespace

bool isUsableHTTPURL(std::string_view text) {
    std::string_view rest;
    if (text.substr(0, 7) == "http://") {
        rest = text.substr(7);
    } else if (text.substr(0, 8) == "https://") {
        rest = text.substr(8);
    } else {
        return false;
    }
    // Checks the whole text, scheme included: any space, control character or byte outside ASCII
    // refuses it.
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    std::size_t hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    // A bracketed IPv6 host needs a closing bracket, something between the brackets, and nothing
    // after them but a port.
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return false;
    // A port must be at most five digits: "h:8080" passes, while "h:80a" and "h:" do not.
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.back() != ']') {
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() && authority.front() != '[') return false;
        if (port.size() > 5) return false;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

std::optional<std::string> urlByResolvingPath(std::string_view base, std::string_view path) {
    // References carrying their own scheme or a "//" authority are refused, so the result always
    // keeps the base's origin.
    if (path.empty() || hasScheme(path) || path.substr(0, 2) == "//") return std::nullopt;
    std::size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    std::size_t pathStart = base.find('/', schemeEnd + 3);
    std::string_view origin = base.substr(0, pathStart);
    std::string_view basePath =
        pathStart == std::string_view::npos ? std::string_view("/") : base.substr(pathStart);
    basePath = basePath.substr(0, basePath.find_first_of("?#"));

    // Split the reference into path and the query or fragment that follows it.
    std::size_t tailStart = path.find_first_of("?#");
    std::string_view refPath = path.substr(0, tailStart);
    std::string_view tail = tailStart == std::string_view::npos ? std::string_view{} : path.substr(tailStart);

    std::string merged;
    if (refPath.empty()) {
        merged = std::string(basePath);
    } else if (refPath.front() == '/') {
        merged = removeDotSegments(refPath);
    } else {
        std::string joined(basePath.substr(0, basePath.rfind('/') + 1));
        joined += refPath;
        merged = removeDotSegments(joined);
    }
    std::string result(origin);
    result += merged;
    result += tail;
    if (!isUsableHTTPURL(result)) return std::nullopt;
    return result;
}

std::string urlAppendingQueryString(std::string_view url, std::string_view query) {
    if (query.empty()) return std::string(url);
    std::string text(url);
    if (!text.empty() && text.back() == '?') text.pop_back();
    text.push_back(text.find('?') != std::string::npos ? '&' : '?');
    text += query;
    return text;
}

bool urlIsSameFile(std::string_view url, std::string_view other) {
    if (url == other) return true;
    const auto first = localPathForFileURL(url, true);
    const auto second = localPathForFileURL(other, true);
    if (!first || !second) return false;
    struct stat a {};
    struct stat b {};
    // stat follows symbolic links, so two links to the same file compare as the same file.
    if (::stat(first->c_str(), &a) != 0 || ::stat(second->c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace qf
