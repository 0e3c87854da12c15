/*
 * Wraps the saved-search endpoints as Chirp members. The list is a bare GET, while show and delete
 * put the search identifier into the path and send no parameters. Only create sends a parameter,
 * the query.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

void Chirp::getSavedSearchesList(JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, "saved_searches/list.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::showSavedSearch(const std::string& id, JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, endpoint::path("saved_searches/show/", id, ".json"), {},
                   std::move(success), std::move(failure));
}

void Chirp::createSavedSearch(const std::string& query, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    endpoint::put(parameters, "query", query);
    endpoint::send(*this, HTTPMethodType::POST, "saved_searches/create.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::deleteSavedSearch(const std::string& id, JSONResultHandler success, FailureHandler failure) {
    // Deleting is a POST, not a DELETE, with the identifier built into the path as in
    // showSavedSearch.
    endpoint::send(*this, HTTPMethodType::POST, endpoint::path("saved_searches/destroy/", id, ".json"), {},
                   std::move(success), std::move(failure));
}

}  // namespace qf
