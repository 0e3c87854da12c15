/*
 * Gives header maps a case-insensitive order, and gives requests and responses their set, add and
 * read operations on header fields.
 */
#include "platform/core/net/url_request.h"

#include <algorithm>

#include "platform/core/ascii.h"

namespace qf {
namespace {

// Returns a copy of the value, found case-insensitively through the map's transparent comparator,
// or nothing.
std::optional<std::string> lookUp(const HTTPHeaderFields& fields, std::string_view field) {
    const auto found = fields.find(field);
    if (found == fields.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    // Compares ASCII-lowered characters: neither "Accept" nor "accept" is less than the other, so
    // the map treats them as one key.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return asciiLower(x) < asciiLower(y); });
}

void URLRequest::setValue(std::string value, std::string field) {
    const auto found = allHTTPHeaderFields.find(field);
    if (found != allHTTPHeaderFields.end()) {
        // Only the value changes; the key keeps the spelling it was first set with.
        found->second = std::move(value);
    } else {
        allHTTPHeaderFields.emplace(std::move(field), std::move(value));
    }
}

void URLRequest::addValue(std::string_view value, std::string field) {
    const auto found = allHTTPHeaderFields.find(field);
    if (found != allHTTPHeaderFields.end()) {
        // "gzip" followed by addValue("br") gives "gzip, br".
        found->second.append(", ").append(value);
    } else {
        allHTTPHeaderFields.emplace(std::move(field), std::string(value));
    }
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
    return lookUp(allHTTPHeaderFields, field);
}

std::optional<std::string> HTTPURLResponse::value(std::string_view field) const {
    return lookUp(allHeaderFields, field);
}

}  // namespace qf
