// The OAuth 2 client-credentials flow of application-only authentication.

#include "api/core/app_only_client.h"
#include "api/core/chirp.h"

namespace qf {

namespace {

// The failure for a parsed body that carries neither a bearer token nor an errors object holding
// both a code and a message.
ChirpError invalidJSON() {
    return ChirpError("Cannot find JSON dictionary in response",
                      ChirpError::ErrorKind::invalidJSONResponse());
}

}  // namespace

// No progress handlers, so nothing is streamed; success gets the parsed body on the main queue.
void Chirp::postOAuth2BearerToken(JSONSuccessHandler success, FailureHandler failure) {
    jsonRequest("oauth2/token", TwitterURL::oauth, HTTPMethodType::POST,
                Parameters{{"grant_type", "client_credentials"}}, nullptr, nullptr, std::move(success),
                std::move(failure));
}

void Chirp::authorizeAppOnly(OptionalTokenHandler success, FailureHandler failure) {
    // Needs the Chirp to be owned by a std::shared_ptr; the captured pointer keeps it alive until
    // the response, since the handler writes its client_.
    auto self = shared_from_this();
    // failure is copied into the handler here, before the call below moves it into the request.
    JSONSuccessHandler done = [self, success = std::move(success), failure](const JSON& json,
                                                                            const HTTPURLResponse& response) {
        // Main queue.
        if (const std::string* tokenType = json["token_type"].ifString()) {
            const std::string* accessToken = json["access_token"].ifString();
            // A string token_type decides the outcome: any type other than "bearer", or no string
            // access_token, fails with invalidAppOnlyBearerToken.
            if (*tokenType != "bearer" || accessToken == nullptr) {
                if (failure) {
                    failure(ChirpError("Cannot find bearer token in server response",
                                       ChirpError::ErrorKind::invalidAppOnlyBearerToken()));
                }
                return;
            }
            // The secret stays empty; as the transport's credential, an AppOnlyClient then sends
            // the key as "Bearer <key>".
            Credential::OAuthAccessToken token(*accessToken, "");
            self->client_->setCredential(std::make_shared<Credential>(token));
            if (success) success(token, response);
            return;
        }
        if (json["errors"].ifObject() != nullptr) {
            // {"errors": {"code": 89, "message": "m"}} fails with responseError(89) and message
            // "m"; an errors object lacking either gives invalidJSON.
            auto code = json["errors"]["code"].integer();
            const std::string* message = json["errors"]["message"].ifString();
            if (failure) {
                if (code && message != nullptr) {
                    failure(ChirpError(*message, ChirpError::ErrorKind::responseError(*code)));
                } else {
                    failure(invalidJSON());
                }
            }
            return;
        }
        if (failure) failure(invalidJSON());
    };
    postOAuth2BearerToken(std::move(done), std::move(failure));
}

void Chirp::invalidateOAuth2BearerToken(OptionalTokenHandler success, FailureHandler failure) {
    auto self = shared_from_this();
    JSONSuccessHandler done = [self, success = std::move(success)](const JSON& json,
                                                                   const HTTPURLResponse& response) {
        // Main queue.
        if (const std::string* accessToken = json["access_token"].ifString()) {
            // The credential is dropped only when the response names a token; otherwise success
            // gets nothing and the credential stays.
            self->client_->setCredential(nullptr);
            if (success) success(Credential::OAuthAccessToken(*accessToken, ""), response);
            return;
        }
        if (success) success(std::nullopt, response);
    };

    // The service takes the token back under Basic authorisation, with the
    // token as "access_token".
    Parameters parameters;
    // Without a credential or access token the request still goes out, just with no access_token
    // parameter.
    if (auto credential = client_->credential(); credential && credential->accessToken) {
        parameters["access_token"] = credential->accessToken->key;
    }
    // AppOnlyClient's post would send the bearer being taken back, so Basic is forced;
    // jsonBodyHandler parses and delivers as jsonRequest does.
    if (auto appOnly = std::dynamic_pointer_cast<AppOnlyClient>(client_)) {
        appOnly->postWithBasicAuthorization("oauth2/invalidate_token", TwitterURL::oauth, parameters,
                                            jsonBodyHandler(std::move(done), failure), failure);
        return;
    }
    jsonRequest("oauth2/invalidate_token", TwitterURL::oauth, HTTPMethodType::POST, parameters, nullptr,
                nullptr, std::move(done), std::move(failure));
}

}  // namespace qf
