/*
 * Wraps the favorites calls. Each method fills a fresh parameter map and makes one request through
 * the send overload that uses the api base and hands the whole JSON response to success. The two
 * list reads share putListOptions. Favoriting and unfavoriting are POSTs that differ only in their
 * path.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// Puts the three paging options. An absent option leaves no key, so a default FavoritesListOptions
// adds nothing here.
void putListOptions(Parameters& parameters, const FavoritesListOptions& options) {
    put(parameters, "count", options.count);
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
}

}  // namespace

void Chirp::getRecentlyFavoritedTweets(FavoritesListOptions options, JSONResultHandler success,
                                       FailureHandler failure) {
    Parameters parameters;
    putListOptions(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, "favorites/list.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getRecentlyFavoritedTweets(const UserTag& user, FavoritesListOptions options,
                                       JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // Same request as the overload above, plus the user under the key of the default role,
    // UserRole::user.
    put(parameters, user);
    putListOptions(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, "favorites/list.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::unfavoriteTweet(const std::string& id, IncludeEntitiesOptions options, JSONResultHandler success,
                            FailureHandler failure) {
    Parameters parameters;
    put(parameters, "id", id);
    // A given false is still sent as include_entities=false; only an absent option leaves the key
    // out.
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::POST, "favorites/destroy.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::favoriteTweet(const std::string& id, IncludeEntitiesOptions options, JSONResultHandler success,
                          FailureHandler failure) {
    Parameters parameters;
    put(parameters, "id", id);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::POST, "favorites/create.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
