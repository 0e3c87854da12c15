/*
 * Maps HTTPMethodType to its name and back through one table indexed by the enum's value.
 */
#include "api/core/http_method.h"

#include <array>

namespace qf {

namespace {

// This order must match the enum's cases, because both lookups use a case's position as the index.
constexpr std::array<std::string_view, 8> rawValues = {"OPTIONS", "GET",    "HEAD",  "POST",
                                                       "PUT",     "DELETE", "TRACE", "CONNECT"};

}  // namespace

std::string_view rawValue(HTTPMethodType method) { return rawValues.at(static_cast<std::size_t>(method)); }

std::optional<HTTPMethodType> httpMethodFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == text) return static_cast<HTTPMethodType>(i);
    }
    return std::nullopt;
}

}  // namespace qf
