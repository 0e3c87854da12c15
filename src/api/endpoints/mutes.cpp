/*
 * Wraps the mutes endpoints as Chirp members. Each one builds a Parameters set, adds only the
 * options given, and hands it to endpoint::send with the HTTP method and path. Muting and unmuting
 * are POSTs that name one user by tag. The two listings are GETs whose success closure is wrapped
 * by cursoredForwarder with "ids" or "users", the member the page sits under.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::muteUser(const UserTag& user, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // The tag supplies the key as well as the value, so muting by identifier and by screen name
    // share this one call.
    put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "mutes/users/create.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::unmuteUser(const UserTag& user, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "mutes/users/destroy.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getMuteUsersIDs(CursorOptions options, CursoredHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "cursor", options.cursor);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "mutes/users/ids.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "ids"), std::move(failure));
}

void Chirp::getMuteUsers(MuteUsersOptions options, CursoredHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    put(parameters, "cursor", options.cursor);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "mutes/users/list.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

}  // namespace qf
