#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

void get(Chirp& chirp, const char* path, const Parameters& parameters, JSONSuccessHandler success,
         FailureHandler failure) {
    endpoint::send(chirp, HTTPMethodType::GET, TwitterURL::api, path, parameters, std::move(success),
                   std::move(failure));
}

void post(Chirp& chirp, const char* path, const Parameters& parameters, JSONSuccessHandler success,
          FailureHandler failure) {
    endpoint::send(chirp, HTTPMethodType::POST, TwitterURL::api, path, parameters, std::move(success),
                   std::move(failure));
}

Parameters listParameters(const ListTag& list) {
    Parameters parameters;
    put(parameters, list);
    return parameters;
}

void putListUsersOptions(Parameters& parameters, const ListUsersOptions& options) {
    put(parameters, "cursor", options.cursor);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
}

void putEntitiesStatus(Parameters& parameters, const EntitiesStatusOptions& options) {
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
}

const char* mode(bool isPublic) { return isPublic ? "public" : "private"; }

}  // namespace

void Chirp::getSubscribedLists(ReverseOptions options, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "reverse", options.reverse);
    get(*this, "lists/list.json", parameters, endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::getSubscribedLists(const UserTag& user, ReverseOptions options, JSONResultHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "reverse", options.reverse);
    get(*this, "lists/list.json", parameters, endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::listTweets(const ListTag& list, ListTweetsOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "count", options.count);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "include_rts", options.includeRTs);
    get(*this, "lists/statuses.json", parameters, endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::removeMemberFromList(const ListTag& list, const UserTag& user, JSONResultHandler success,
                                 FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    post(*this, "lists/members/destroy.json", parameters, endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::getListMemberships(const UserTag& user, ListMembershipsOptions options, CursoredHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "cursor", options.cursor);
    put(parameters, "filter_to_owned_lists", options.filterToOwnedLists);
    get(*this, "lists/memberships.json", parameters, endpoint::cursoredForwarder(std::move(success), "lists"),
        std::move(failure));
}

void Chirp::getListSubscribers(const ListTag& list, ListUsersOptions options, CursoredHandler success,
                               FailureHandler failure) {
    auto parameters = listParameters(list);
    putListUsersOptions(parameters, options);
    get(*this, "lists/subscribers.json", parameters, endpoint::cursoredForwarder(std::move(success), "users"),
        std::move(failure));
}

void Chirp::subscribeToList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    post(*this, "lists/subscribers/create.json", listParameters(list), endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::checkListSubcription(const UserTag& user, const ListTag& list, EntitiesStatusOptions options,
                                 JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    putEntitiesStatus(parameters, options);
    get(*this, "lists/subscribers/show.json", parameters, endpoint::jsonForwarder(std::move(success)),
        std::move(failure));
}

void Chirp::unsubscribeFromList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    post(*this, "lists/subscribers/destroy.json", listParameters(list),
         endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::addListMembers(const ListTag& list, const UsersTag& users, EntitiesStatusOptions options,
                           JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, users);
    putEntitiesStatus(parameters, options);
    post(*this, "lists/members/create_all.json", parameters, endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::checkListMembership(const UserTag& user, const ListTag& list, EntitiesStatusOptions options,
                                JSONResultHandler success, FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    putEntitiesStatus(parameters, options);
    get(*this, "lists/members/show.json", parameters, endpoint::jsonForwarder(std::move(success)),
        std::move(failure));
}

void Chirp::getListMembers(const ListTag& list, ListUsersOptions options, CursoredHandler success,
                           FailureHandler failure) {
    auto parameters = listParameters(list);
    putListUsersOptions(parameters, options);
    get(*this, "lists/members.json", parameters, endpoint::cursoredForwarder(std::move(success), "users"),
        std::move(failure));
}

void Chirp::addListMember(const UserTag& user, const ListTag& list, JSONResultHandler success,
                          FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, user);
    post(*this, "lists/members/create.json", parameters, endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::deleteList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    post(*this, "lists/destroy.json", listParameters(list), endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::updateList(const ListTag& list, bool isPublic, UpdateListOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, "name", options.name);
    put(parameters, "mode", mode(isPublic));
    put(parameters, "description", options.description);
    post(*this, "lists/update.json", parameters, endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::createList(const std::string& name, bool asPublicList, CreateListOptions options,
                       JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "name", name);
    put(parameters, "mode", mode(asPublicList));
    put(parameters, "description", options.description);
    post(*this, "lists/create.json", parameters, endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

void Chirp::showList(const ListTag& list, JSONResultHandler success, FailureHandler failure) {
    get(*this, "lists/show.json", listParameters(list), endpoint::jsonForwarder(std::move(success)),
        std::move(failure));
}

void Chirp::getSubscribedListsOfUser(const UserTag& user, UserListsOptions options, CursoredHandler success,
                                     FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "count", options.count);
    put(parameters, "cursor", options.cursor);
    get(*this, "lists/subscriptions.json", parameters, endpoint::cursoredForwarder(std::move(success), "lists"),
        std::move(failure));
}

void Chirp::removeListMembers(const UsersTag& users, const ListTag& list, JSONResultHandler success,
                              FailureHandler failure) {
    auto parameters = listParameters(list);
    put(parameters, users);
    post(*this, "lists/members/destroy_all.json", parameters, endpoint::jsonForwarder(std::move(success)),
         std::move(failure));
}

void Chirp::getOwnedLists(const UserTag& user, UserListsOptions options, CursoredHandler success,
                          FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "count", options.count);
    put(parameters, "cursor", options.cursor);
    get(*this, "lists/ownerships.json", parameters, endpoint::cursoredForwarder(std::move(success), "lists"),
        std::move(failure));
}

}  // namespace qf
