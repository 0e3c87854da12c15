/*
 * Implements the direct-messages family of Chirp: two GET listings (received and sent), one GET
 * for a single message, and POSTs that delete or send one. Each wrapper fills a parameter map,
 * with required identifiers always present and options only when given, and passes it to
 * endpoint::send for the api base URL.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::getDirectMessages(DirectMessagesOptions options, JSONResultHandler success,
                              FailureHandler failure) {
    Parameters parameters;
    // Identifiers stay text and are sent exactly as given; count is a 64-bit integer.
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "count", options.count);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    endpoint::send(*this, HTTPMethodType::GET, "direct_messages.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getSentDirectMessages(SentDirectMessagesOptions options, JSONResultHandler success,
                                  FailureHandler failure) {
    Parameters parameters;
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "count", options.count);
    // Only the sent listing takes a page number.
    put(parameters, "page", options.page);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::GET, "direct_messages/sent.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::showDirectMessage(const std::string& id, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // The identifier is a parameter, not a path segment, so it needs no pathSegment escaping.
    put(parameters, "id", id);
    endpoint::send(*this, HTTPMethodType::GET, "direct_messages/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::destroyDirectMessage(const std::string& id, IncludeEntitiesOptions options,
                                 JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // include_entities is the only option of the delete call.
    put(parameters, "id", id);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::POST, "direct_messages/destroy.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::sendDirectMessage(const std::string& userID, const std::string& text, JSONResultHandler success,
                              FailureHandler failure) {
    Parameters parameters;
    // Both values are required and always sent, even when empty.
    put(parameters, "user_id", userID);
    put(parameters, "text", text);
    endpoint::send(*this, HTTPMethodType::POST, "direct_messages/new.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
