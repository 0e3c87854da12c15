#pragma once

// What a transport signs with: a user's OAuth access token, or an account the
// system keeps for the user. Shared by reference (std::shared_ptr) between a
// client and the logon flow that installs a new one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

// An account held on the user's behalf, signed for by the system-account
// transport.
struct SystemAccount;

class Credential {
public:
    // The token the service issued, with the extra values its token responses
    // carry. Values are kept exactly as received (nothing decoded or trimmed).
    struct OAuthAccessToken {
        std::string key;     // sent as "oauth_token"; the application-only bearer token
        std::string secret;  // second half of the OAuth signing key
        std::optional<std::string> verifier;
        std::optional<std::string> screenName;
        std::optional<std::string> userID;

        OAuthAccessToken(std::string key, std::string secret)
            : key(std::move(key)), secret(std::move(secret)) {}

        // From a form-encoded token response such as
        // oauth_token=...&oauth_token_secret=...&user_id=...&screen_name=...
        // Nothing when "oauth_token" or "oauth_token_secret" is missing or empty.
        static std::optional<OAuthAccessToken> fromQueryString(std::string_view body);

        friend bool operator==(const OAuthAccessToken&, const OAuthAccessToken&) = default;
    };

    explicit Credential(OAuthAccessToken accessToken) : accessToken(std::move(accessToken)) {}
    explicit Credential(std::shared_ptr<SystemAccount> account) : account(std::move(account)) {}

    // Each constructor sets exactly one of the two; both may be replaced.
    std::optional<OAuthAccessToken> accessToken;
    std::shared_ptr<SystemAccount> account;
};

}  // namespace qf
