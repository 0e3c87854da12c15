#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::getTrendsPlace(const std::string& placeID, TrendsPlaceOptions options, JSONResultHandler success,
                           FailureHandler failure) {
    Parameters parameters;
    put(parameters, "id", placeID);
    if (options.excludeHashtags.value_or(false)) put(parameters, "exclude", "hashtags");
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "trends/place.json", parameters,
                   endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::getAvailableTrends(JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "trends/available.json", {},
                   endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::getClosestTrends(const Coordinate& coordinate, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, coordinate);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "trends/closest.json", parameters,
                   endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

}  // namespace qf
