#pragma once

// Places and geo family: one place by id, reverse geocoding, place search
// and similar places.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (places_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct ReverseGeocodeOptions {
    std::optional<std::string> accuracy = std::nullopt;
    std::optional<std::string> granularity = std::nullopt;
    std::optional<std::int64_t> maxResults = std::nullopt;
    std::optional<std::string> callback = std::nullopt;
};

struct SearchGeoOptions {
    // At most one location goes out: the coordinate, else the query, else the address.
    std::optional<Coordinate> coordinate = std::nullopt;
    std::optional<std::string> query = std::nullopt;
    std::optional<std::string> ipAddress = std::nullopt;
    std::optional<std::string> accuracy = std::nullopt;
    std::optional<std::string> granularity = std::nullopt;
    std::optional<std::int64_t> maxResults = std::nullopt;
    std::optional<std::string> containedWithin = std::nullopt;
    std::optional<std::string> attributeStreetAddress = std::nullopt;
    std::optional<std::string> callback = std::nullopt;
};

struct SimilarPlacesOptions {
    std::optional<std::string> containedWithin = std::nullopt;
    std::optional<std::string> attributeStreetAddress = std::nullopt;
    std::optional<std::string> callback = std::nullopt;
};

}  // namespace qf
