#pragma once

// Case folding of ASCII letters only, whatever the locale: for protocol text
// such as header field names, URL schemes and words like "yes".

#include <algorithm>
#include <string_view>

namespace qf {

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace qf
