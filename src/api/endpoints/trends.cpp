/*
 * Issues the three trends GET requests of Chirp through endpoint::send; they differ only in path
 * and in which parameters they build.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::getTrendsPlace(const std::string& placeID, TrendsPlaceOptions options, JSONResultHandler success,
                           FailureHandler failure) {
    Parameters parameters;
    // The place identifier is not optional, so it is passed to put on every call; exclude follows
    // by putFixed's own rule.
    put(parameters, "id", placeID);
    endpoint::putFixed(parameters, "exclude", options.excludeHashtags, "hashtags");
    endpoint::send(*this, HTTPMethodType::GET, "trends/place.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getAvailableTrends(JSONResultHandler success, FailureHandler failure) {
    // The list of places with trends takes no input, so the parameter set is empty.
    endpoint::send(*this, HTTPMethodType::GET, "trends/available.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::getClosestTrends(const Coordinate& coordinate, JSONResultHandler success,
                             FailureHandler failure) {
    Parameters parameters;
    // No key is named here: the coordinate's own put overload chooses the keys it writes.
    put(parameters, coordinate);
    endpoint::send(*this, HTTPMethodType::GET, "trends/closest.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
