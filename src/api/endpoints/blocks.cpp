/*
 * Implements the blocks family of Chirp: listing blocked users or their ids, and blocking or
 * unblocking one user. The two list calls wrap their success closure in cursoredForwarder so the
 * caller gets one member of the answer plus the previous and next cursor texts; block and unblock
 * share userParameters.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// Puts the user's key and value as UserTag names them, then include_entities and skip_status when
// given.
Parameters userParameters(const UserTag& user, const EntitiesStatusOptions& options) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, options);
    return parameters;
}

}  // namespace

void Chirp::getBlockedUsers(BlockedUsersOptions options, CursoredHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    put(parameters, "cursor", options.cursor);
    // The caller's closure receives the "users" array and the cursors; passing the next cursor
    // back as options.cursor asks for the following page.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "blocks/list.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

void Chirp::getBlockedUsersIDs(BlockedUsersIDsOptions options, CursoredHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    put(parameters, "stringify_ids", options.stringifyIDs);
    put(parameters, "cursor", options.cursor);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "blocks/ids.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "ids"), std::move(failure));
}

void Chirp::blockUser(const UserTag& user, EntitiesStatusOptions options, JSONResultHandler success,
                      FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::POST, "blocks/create.json", userParameters(user, options),
                   std::move(success), std::move(failure));
}

void Chirp::unblockUser(const UserTag& user, EntitiesStatusOptions options, JSONResultHandler success,
                        FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::POST, "blocks/destroy.json", userParameters(user, options),
                   std::move(success), std::move(failure));
}

}  // namespace qf
