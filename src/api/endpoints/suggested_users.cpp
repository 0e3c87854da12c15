/*
 * Builds the three suggested-user GET requests of Chirp and hands each to endpoint::send with the
 * caller's success and failure closures passed through unchanged.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

void Chirp::getUserSuggestions(const std::string& slug, LanguageOptions options, JSONResultHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    // lang is written only when options.lang holds a value, so default options produce a request
    // with no query parameters at all.
    endpoint::put(parameters, "lang", options.lang);
    endpoint::send(*this, HTTPMethodType::GET, endpoint::path("users/suggestions/", slug, ".json"),
                   parameters, std::move(success), std::move(failure));
}

void Chirp::getUsersSuggestions(LanguageOptions options, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    endpoint::put(parameters, "lang", options.lang);
    endpoint::send(*this, HTTPMethodType::GET, "users/suggestions.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getUsersSuggestionsWithStatus(const std::string& slug, JSONResultHandler success,
                                          FailureHandler failure) {
    // This call takes no options, so the parameter set is empty; the slug sits between the fixed
    // prefix and "/members.json".
    endpoint::send(*this, HTTPMethodType::GET, endpoint::path("users/suggestions/", slug, "/members.json"),
                   {}, std::move(success), std::move(failure));
}

}  // namespace qf
