/*
 * Wraps the list calls. Most methods start from listParameters, which puts the list tag (its
 * list_id, or its slug with the owner's entry), then add a user, users or options and make one
 * request. Plain reads and writes use the api-base send and hand over the whole response.
 * Memberships, subscribers, members, subscriptions and ownerships name TwitterURL::api and use
 * cursoredForwarder, which unwraps "lists" or "users" together with the two cursors. Create and
 * update turn a bool into the "mode" text through mode().
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// Returns a fresh map holding only the list tag, which callers then extend. It is built by value,
// so each request owns its own map.
Parameters listParameters(const ListTag& list) {
    Parameters parameters;
    put(parameters, list);
    return parameters;
}

// Shared by getListSubscribers and getListMembers; each option is left out when absent.
void putListUsersOptions(Parameters& parameters, const ListUsersOptions& options) {
    put(parameters, "cursor", options.cursor);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
}

// Always returns one of the two literals, which the const char* put stores as text: true gives
// "public", false gives "private".
const char* mode(bool isPublic) { return isPublic ? "public" : "private"; }

}  // namespace

void Chirp::getSubscribedLists(ReverseOptions options, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "reverse", options.reverse);
    endpoint::send(*this, HTTPMethodType::GET, "lists/list.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getSubscribedLists(const UserTag& user, ReverseOptions options, JSONResultHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    // Same call as the overload above, with the user under the default role.
    put(parameters, user);
    put(parameters, "reverse", options.reverse);
    endpoint::send(*this, HTTPMethodType::GET, "lists/list.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::listTweets(const ListTag& list, ListTweetsOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    // Five optional filters follow. Each absent one adds no key, so with default options only the
    // list tag goes out.
    auto parameters = listParameters(list);
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "count", options.count);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "include_rts", options.includeRTs);
    endpoint::send(*this, HTTPMethodType::GET, "lists/statuses.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::removeMemberFromList(const ListTag& list, const UserTag& user, JSONResultHandler success,
                                 FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "lists/members/destroy.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getListMemberships(const UserTag& user, ListMembershipsOptions options, CursoredHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "cursor", options.cursor);
    // Takes a user rather than a list, and the page comes under "lists". filter_to_owned_lists is
    // left out unless given; a given false is still sent.
    put(parameters, "filter_to_owned_lists", options.filterToOwnedLists);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "lists/memberships.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "lists"), std::move(failure));
}

void Chirp::getListSubscribers(const ListTag& list, ListUsersOptions options, CursoredHandler success,
                               FailureHandler failure) {
    auto parameters = listParameters(list);
    putListUsersOptions(parameters, options);
    // Cursored under "users". To go on, pass the received next cursor back as options.cursor.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "lists/subscribers.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

void Chirp::subscribeToList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    // Needs nothing but the list tag, so the map from listParameters goes straight into send.
    endpoint::send(*this, HTTPMethodType::POST, "lists/subscribers/create.json", listParameters(list),
                   std::move(success), std::move(failure));
}

void Chirp::checkListSubcription(const UserTag& user, const ListTag& list, EntitiesStatusOptions options,
                                 JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    // include_entities and skip_status both come from EntitiesStatusOptions, and each is sent only
    // when given.
    put(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, "lists/subscribers/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::unsubscribeFromList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::POST, "lists/subscribers/destroy.json", listParameters(list),
                   std::move(success), std::move(failure));
}

void Chirp::addListMembers(const ListTag& list, const UsersTag& users, EntitiesStatusOptions options,
                           JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    // The whole users tag goes as one joined list, so ids 12 and 34 go out as user_id=12,34.
    put(parameters, users);
    put(parameters, options);
    endpoint::send(*this, HTTPMethodType::POST, "lists/members/create_all.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::checkListMembership(const UserTag& user, const ListTag& list, EntitiesStatusOptions options,
                                JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    // Same three parameter sets as checkListSubcription, sent to the members path.
    put(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, "lists/members/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::getListMembers(const ListTag& list, ListUsersOptions options, CursoredHandler success,
                           FailureHandler failure) {
    auto parameters = listParameters(list);
    putListUsersOptions(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "lists/members.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "users"), std::move(failure));
}

void Chirp::addListMember(const UserTag& user, const ListTag& list, JSONResultHandler success,
                          FailureHandler failure) {
    auto parameters = listParameters(list);
    // Single-member counterpart of addListMembers: a UserTag rather than a UsersTag, put under the
    // default role key.
    put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "lists/members/create.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::deleteList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::POST, "lists/destroy.json", listParameters(list),
                   std::move(success), std::move(failure));
}

void Chirp::updateList(const ListTag& list, bool isPublic, UpdateListOptions options,
                       JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    // name and description are sent only when given, but mode is always sent. Updating just the
    // name therefore still restates the visibility taken from isPublic.
    put(parameters, "name", options.name);
    put(parameters, "mode", mode(isPublic));
    put(parameters, "description", options.description);
    endpoint::send(*this, HTTPMethodType::POST, "lists/update.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::createList(const std::string& name, bool asPublicList, CreateListOptions options,
                       JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // Unlike updateList, the name is required and always sent; description stays optional.
    put(parameters, "name", name);
    put(parameters, "mode", mode(asPublicList));
    put(parameters, "description", options.description);
    endpoint::send(*this, HTTPMethodType::POST, "lists/create.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::showList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, "lists/show.json", listParameters(list), std::move(success),
                   std::move(failure));
}

void Chirp::getSubscribedListsOfUser(const UserTag& user, UserListsOptions options, CursoredHandler success,
                                     FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    // count and cursor are both optional, and the page arrives under "lists".
    put(parameters, "count", options.count);
    put(parameters, "cursor", options.cursor);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "lists/subscriptions.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "lists"), std::move(failure));
}

void Chirp::removeListMembers(const UsersTag& users, const ListTag& list, JSONResultHandler success,
                              FailureHandler failure) {
    auto parameters = listParameters(list);
    // Bulk removal uses the same list-plus-users map as addListMembers, without the entity
    // options.
    put(parameters, users);
    endpoint::send(*this, HTTPMethodType::POST, "lists/members/destroy_all.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::getOwnedLists(const UserTag& user, UserListsOptions options, CursoredHandler success,
                          FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    // Same parameters as getSubscribedListsOfUser; only the path differs.
    put(parameters, "count", options.count);
    put(parameters, "cursor", options.cursor);
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "lists/ownerships.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "lists"), std::move(failure));
}

}  // namespace qf
