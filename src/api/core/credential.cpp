/*
 * Builds an OAuth token from a form-encoded token response. The key and secret entries must both
 * be present; screen name and user ID are copied only when their entries appear.
 */
#include "api/core/credential.h"

#include "api/core/parameters.h"

namespace qf {

std::optional<Credential::OAuthAccessToken> Credential::OAuthAccessToken::fromQueryString(
    std::string_view body) {
    const StringMap values = parametersFromQueryString(body);
    const auto key = values.find("oauth_token");
    const auto secret = values.find("oauth_token_secret");
    if (key == values.end() || secret == values.end()) {
        return std::nullopt;
    }
    // The verifier is never taken from the response, so it stays empty here.
    OAuthAccessToken token(key->second, secret->second);
    if (const auto screenName = values.find("screen_name"); screenName != values.end()) {
        token.screenName = screenName->second;
    }
    if (const auto userID = values.find("user_id"); userID != values.end()) {
        token.userID = userID->second;
    }
    return token;
}

}  // namespace qf
