/*
 * Wraps the geo endpoints as Chirp members. Each one gathers its parameters, adding a Coordinate
 * through its own put overload, then sends one GET and passes the JSON result or the failure to
 * the closures. Optional members go out only when set.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::getGeoID(const std::string& placeID, JSONResultHandler success, FailureHandler failure) {
    // The place identifier is carried in the path, so this request has no parameters of its own.
    endpoint::send(*this, HTTPMethodType::GET, endpoint::path("geo/id/", placeID, ".json"), {},
                   std::move(success), std::move(failure));
}

void Chirp::getReverseGeocode(const Coordinate& coordinate, ReverseGeocodeOptions options,
                              JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, coordinate);
    put(parameters, "accuracy", options.accuracy);
    put(parameters, "granularity", options.granularity);
    put(parameters, "max_results", options.maxResults);
    put(parameters, "callback", options.callback);
    endpoint::send(*this, HTTPMethodType::GET, "geo/reverse_geocode.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::searchGeo(SearchGeoOptions options, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // Only one location criterion is sent. With both a coordinate and a query set, the query is
    // dropped, and the IP address goes out only when neither of the others is given. With none
    // set, no location parameter is added at all.
    if (options.coordinate) {
        put(parameters, *options.coordinate);
    } else if (options.query) {
        put(parameters, "query", *options.query);
    } else if (options.ipAddress) {
        put(parameters, "ip", *options.ipAddress);
    }
    put(parameters, "accuracy", options.accuracy);
    put(parameters, "granularity", options.granularity);
    put(parameters, "max_results", options.maxResults);
    put(parameters, "contained_within", options.containedWithin);
    // The key holds a colon as written and is passed to put like any other name.
    put(parameters, "attribute:street_address", options.attributeStreetAddress);
    put(parameters, "callback", options.callback);
    endpoint::send(*this, HTTPMethodType::GET, "geo/search.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getSimilarPlaces(const Coordinate& coordinate, const std::string& name,
                             SimilarPlacesOptions options, JSONResultHandler success,
                             FailureHandler failure) {
    Parameters parameters;
    put(parameters, coordinate);
    put(parameters, "name", name);
    put(parameters, "contained_within", options.containedWithin);
    put(parameters, "attribute:street_address", options.attributeStreetAddress);
    put(parameters, "callback", options.callback);
    endpoint::send(*this, HTTPMethodType::GET, "geo/similar_places.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
