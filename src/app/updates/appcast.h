#pragma once

// The update feed: an appcast, an RSS 2.0 document whose items each describe a
// release. An item counts when it names its version (a "shortVersionString"
// or else a "version" element of the item, in any namespace, or the same
// attribute of its enclosure) and a web page for it (its "link", or else the
// enclosure's "url"), an absolute http or https URL.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qf {

struct AppcastItem {
    std::string version;
    std::string pageURL;
};

// The item of the highest version, or why the feed is unusable.
struct AppcastError {
    std::string message;
};
std::variant<AppcastItem, AppcastError> newestAppcastItem(std::string_view feed);

// Compares dotted versions number by number ("1.10" > "1.9", "1.0" == "1.0.0");
// a component that does not start with digits counts as 0. Between equal
// numbers, one with text after the digits is a pre-release and comes first
// ("1.2b" < "1.2"), and two texts go by plain text order ("1.2a" < "1.2b").
// Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace qf
