/*
 * Implements the account family of Chirp: each wrapper builds a parameter map from its required
 * values and the options that are given, then hands path, method and handlers to endpoint::send,
 * which resolves the path against the api base URL and forwards the JSON result. Reads use GET and
 * changes use POST; an absent option adds nothing to the request.
 */
#include "api/core/base64.h"
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

void Chirp::getAccountSettings(JSONResultHandler success, FailureHandler failure) {
    // Sends an empty parameter map; the success closure receives the decoded JSON answer.
    endpoint::send(*this, HTTPMethodType::GET, "account/settings.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::verifyAccountCredentials(VerifyCredentialsOptions options, JSONResultHandler success,
                                     FailureHandler failure) {
    Parameters parameters;
    // Options left as nullopt add no key, so the service's own defaults apply.
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    endpoint::send(*this, HTTPMethodType::GET, "account/verify_credentials.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::updateAccountSettings(AccountSettingsOptions options, JSONResultHandler success,
                                  FailureHandler failure) {
    // Each put overload matches the option's type: bools and 64-bit integers go as their own
    // parameter values, texts as strings.
    Parameters parameters;
    put(parameters, "trend_location_woeid", options.trendLocationWOEID);
    put(parameters, "sleep_time_enabled", options.sleepTimeEnabled);
    put(parameters, "start_sleep_time", options.startSleepTime);
    put(parameters, "end_sleep_time", options.endSleepTime);
    put(parameters, "time_zone", options.timeZone);
    put(parameters, "lang", options.lang);
    endpoint::send(*this, HTTPMethodType::POST, "account/settings.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::updateUserProfile(UserProfileOptions options, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "name", options.name);
    put(parameters, "url", options.url);
    put(parameters, "location", options.location);
    put(parameters, "description", options.description);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    endpoint::send(*this, HTTPMethodType::POST, "account/update_profile.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::updateProfileBackground(const Bytes& image, ProfileBackgroundOptions options,
                                    JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // The whole image is Base64-encoded into one text parameter, so it travels as a form value
    // rather than multipart data, and it grows by about a third.
    put(parameters, "image", base64Encoded(ByteView(image)));
    put(parameters, "tile", options.title);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "use", options.use);
    endpoint::send(*this, HTTPMethodType::POST, "account/update_profile_background_image.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::updateProfileColors(ProfileColorsOptions options, JSONResultHandler success,
                                FailureHandler failure) {
    Parameters parameters;
    // The five colour options map to the service's profile_*_color keys, each sent only when
    // given.
    put(parameters, "profile_background_color", options.backgroundColor);
    put(parameters, "profile_link_color", options.linkColor);
    put(parameters, "profile_sidebar_border_color", options.sidebarLinkColor);
    put(parameters, "profile_sidebar_fill_color", options.sidebarFillColor);
    put(parameters, "profile_text_color", options.textColor);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    // Declared without defaults in account_members.h, so callers must pass the options and both
    // closures.
    endpoint::send(*this, HTTPMethodType::POST, "account/update_profile_colors.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::updateProfileImage(const Bytes& image, ProfileImageOptions options, JSONResultHandler success,
                               FailureHandler failure) {
    Parameters parameters;
    // The same Base64 form value as the background upload, under the same "image" key.
    put(parameters, "image", base64Encoded(ByteView(image)));
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
    endpoint::send(*this, HTTPMethodType::POST, "account/update_profile_image.json", parameters,
                   std::move(success), std::move(failure));
}

}  // namespace qf
