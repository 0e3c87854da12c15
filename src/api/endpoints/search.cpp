/*
 * Runs a tweet search as a Chirp member: the query always goes out as "q", and each option only
 * when it is given, in one GET to the API host.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::searchTweet(const std::string& query, SearchTweetOptions options, JSONPairHandler success,
                        FailureHandler failure) {
    Parameters parameters;
    put(parameters, "q", query);
    put(parameters, "geocode", options.geocode);
    put(parameters, "lang", options.lang);
    put(parameters, "locale", options.locale);
    put(parameters, "result_type", options.resultType);
    put(parameters, "count", options.count);
    put(parameters, "until", options.until);
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "callback", options.callback);
    // The success closure is wrapped by memberPairForwarder with the two member names, in the
    // order that success receives them.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "search/tweets.json", parameters,
                   endpoint::memberPairForwarder(std::move(success), "statuses", "search_metadata"),
                   std::move(failure));
}

}  // namespace qf
