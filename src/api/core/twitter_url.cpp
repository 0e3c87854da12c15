/*
 * Builds the service's base URLs from either the environment override or the fixed public hosts,
 * and resolves a request path against one of them through urlByResolvingPath.
 */
#include "api/core/twitter_url.h"

#include <cstdlib>

#include "api/core/url.h"

namespace qf {

namespace {

std::string serviceRoot() {
    const char* value = std::getenv(serviceURLEnvironmentVariable);
    if (value == nullptr || *value == '\0') return {};
    std::string root(value);
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

}  // namespace

std::string baseURL(TwitterURL base) {
    std::string root = serviceRoot();
    if (!root.empty()) {
        return base == TwitterURL::oauth ? root + "/" : root + "/1.1/";
    }
    switch (base) {
    case TwitterURL::api: return "https://api.twitter.com/1.1/";
    case TwitterURL::upload: return "https://upload.twitter.com/1.1/";
    case TwitterURL::stream: return "https://stream.twitter.com/1.1/";
    case TwitterURL::userStream: return "https://userstream.twitter.com/1.1/";
    case TwitterURL::siteStream: return "https://sitestream.twitter.com/1.1/";
    case TwitterURL::oauth: return "https://api.twitter.com/";
    }
    // Reached only for a value outside the enumerators.
    return "https://api.twitter.com/1.1/";
}

std::optional<std::string> resolveURL(TwitterURL base, std::string_view path) {
    return urlByResolvingPath(baseURL(base), path);
}

}  // namespace qf
