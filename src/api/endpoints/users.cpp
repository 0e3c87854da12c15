/*
 * Implements the user lookup and profile-banner calls of Chirp, each building a Parameters map and
 * passing it to endpoint::send with the caller's handlers. Users are identified by a UserTag or
 * UsersTag, whose own put overloads write the identifying keys. The banner upload encodes its
 * bytes with base64Encoded, which is why base64.h is included.
 */
#include "api/core/base64.h"
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::lookupUsers(const UsersTag& users, IncludeEntitiesOptions options, JSONResultHandler success,
                        FailureHandler failure) {
    Parameters parameters;
    // No key is named: the tag's put overload writes whatever key its kind needs, then
    // include_entities is added if set.
    put(parameters, users);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::GET, "users/lookup.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::showUser(const UserTag& user, IncludeEntitiesOptions options, JSONResultHandler success,
                     FailureHandler failure) {
    Parameters parameters;
    put(parameters, user);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::GET, "users/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::searchUsers(const std::string& query, SearchUsersOptions options, JSONResultHandler success,
                        FailureHandler failure) {
    Parameters parameters;
    // q is not optional and is always passed to put; page, count and include_entities are added
    // only when set, so default options send q alone.
    put(parameters, "q", query);
    put(parameters, "page", options.page);
    put(parameters, "count", options.count);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::GET, "users/search.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::removeProfileBanner(JSONResultHandler success, FailureHandler failure) {
    // Nothing to send but the POST itself, so the parameter map is empty.
    endpoint::send(*this, HTTPMethodType::POST, "account/remove_profile_banner.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::updateProfileBanner(const Bytes& banner, ProfileBannerOptions options, JSONResultHandler success,
                                FailureHandler failure) {
    Parameters parameters;
    // The bytes are viewed through ByteView and encoded before put, so the map holds text rather
    // than a ParameterValue of bytes, and unlike postMedia no dataKey entry is written.
    put(parameters, "banner", base64Encoded(ByteView(banner)));
    put(parameters, "width", options.width);
    put(parameters, "height", options.height);
    put(parameters, "offset_left", options.offsetLeft);
    put(parameters, "offset_top", options.offsetTop);
    endpoint::send(*this, HTTPMethodType::POST, "account/update_profile_banner.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::getProfileBanner(const UserTag& user, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // The tag's own put overload writes the user key; this call has no options to add.
    put(parameters, user);
    // The service answers this call to GET only.
    endpoint::send(*this, HTTPMethodType::GET, "users/profile_banner.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
