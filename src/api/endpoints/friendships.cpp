/*
 * Wraps the friendship calls. Each method builds a parameter map, either by hand or through a
 * helper shared by a pair of methods, and makes one request. Plain calls use the send overload on
 * the api base, which returns the whole response. The id and user listings name TwitterURL::api
 * and wrap success in cursoredForwarder, so the caller gets the page member ("ids" or "users")
 * plus the two cursor strings. Friends and followers differ only in the path, and so do incoming
 * and outgoing requests.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// Shared by getUserFollowingIDs and getUserFollowersIDs and returned by value, so each call owns
// its map. Here stringifyIDs is an optional bool, so a given false goes out as a Bool.
Parameters followIDsParameters(const UserTag& user, const FollowIDsOptions& options) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "cursor", options.cursor);
    put(parameters, "stringify_ids", options.stringifyIDs);
    put(parameters, "count", options.count);
    return parameters;
}

// Takes no user, only cursor and stringify_ids. stringifyIDs is an optional string here, so it is
// stored as text exactly as written: "true" stays the text "true", not a Bool.
Parameters pendingParameters(const PendingFollowRequestsOptions& options) {
    Parameters parameters;
    put(parameters, "cursor", options.cursor);
    put(parameters, "stringify_ids", options.stringifyIDs);
    return parameters;
}

// Shared by getUserFollowing and getUserFollowers. Every option is optional, so a default
// FollowListOptions sends only the user.
Parameters followListParameters(const UserTag& user, const FollowListOptions& options) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "cursor", options.cursor);
    put(parameters, "count", options.count);
    put(parameters, "skip_status", options.skipStatus);
    put(parameters, "include_user_entities", options.includeUserEntities);
    return parameters;
}

}  // namespace

void Chirp::listOfNoRetweetsFriends(bool stringifyIDs, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // This is the plain bool overload, so stringify_ids is always present, false included.
    put(parameters, "stringify_ids", stringifyIDs);
    endpoint::send(*this, HTTPMethodType::GET, "friendships/no_retweets/ids.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::getUserFollowingIDs(const UserTag& user, FollowIDsOptions options, CursoredHandler success,
                                FailureHandler failure) {
    // Each cursor reaches success only when the response holds it as a JSON string. options.cursor
    // goes out as "cursor", so a received next cursor can be fed back to get the following page.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "friends/ids.json",
                   followIDsParameters(user, options), endpoint::cursoredForwarder(std::move(success), "ids"),
                   std::move(failure));
}

void Chirp::getUserFollowersIDs(const UserTag& user, FollowIDsOptions options, CursoredHandler success,
                                FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "followers/ids.json",
                   followIDsParameters(user, options), endpoint::cursoredForwarder(std::move(success), "ids"),
                   std::move(failure));
}

void Chirp::getIncomingPendingFollowRequests(PendingFollowRequestsOptions options, CursoredHandler success,
                                             FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "friendships/incoming.json",
                   pendingParameters(options), endpoint::cursoredForwarder(std::move(success), "ids"),
                   std::move(failure));
}

void Chirp::getOutgoingPendingFollowRequests(PendingFollowRequestsOptions options, CursoredHandler success,
                                             FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "friendships/outgoing.json",
                   pendingParameters(options), endpoint::cursoredForwarder(std::move(success), "ids"),
                   std::move(failure));
}

void Chirp::followUser(const UserTag& user, FollowUserOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    // Only follow is optional; the user is always sent under its role key.
    put(parameters, "follow", options.follow);
    endpoint::send(*this, HTTPMethodType::POST, "friendships/create.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::unfollowUser(const UserTag& user, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "friendships/destroy.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::updateFriendship(const UserTag& user, UpdateFriendshipOptions options, JSONResultHandler success,
                             FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    // device and retweets are independent. Giving only one leaves the other key out, so only the
    // given setting is sent.
    put(parameters, "device", options.device);
    put(parameters, "retweets", options.retweets);
    endpoint::send(*this, HTTPMethodType::POST, "friendships/update.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::showFriendship(const UserTag& source, const UserTag& target, JSONResultHandler success,
                           FailureHandler failure) {
    Parameters parameters;
    // Both users go into one map, so they need distinct roles. The source and target roles give
    // them separate keys; with a single role both would land under the same key.
    put(parameters, source, UserRole::relationshipSource);
    put(parameters, target, UserRole::relationshipTarget);
    endpoint::send(*this, HTTPMethodType::GET, "friendships/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getUserFollowing(const UserTag& user, FollowListOptions options, CursoredHandler success,
                             FailureHandler failure) {
    // Same parameter shape as getUserFollowers. The page member here is "users" rather than "ids".
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "friends/list.json",
                   followListParameters(user, options),
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

void Chirp::getUserFollowers(const UserTag& user, FollowListOptions options, CursoredHandler success,
                             FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "followers/list.json",
                   followListParameters(user, options),
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

void Chirp::lookupFriendship(const UsersTag& users, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // Sends several users at once: the tag puts user_id or screen_name with its items joined by
    // ",".
    put(parameters, users);
    endpoint::send(*this, HTTPMethodType::GET, "friendships/lookup.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
