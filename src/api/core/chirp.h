#pragma once

// Chirp: the client object of the service's API. It owns one transport
// (ChirpClientProtocol) and offers the request convention every endpoint
// wrapper uses, jsonRequest. Hold it in a std::shared_ptr (the web logon
// keeps it alive while it waits for the browser).
//
// Threads: use one Chirp from one thread at a time (the main thread in the
// application). jsonRequest parses each body on the global utility queue and
// delivers success and parse failures on the main queue, never synchronously;
// transport failures arrive on the main queue from the HTTP layer.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/core/chirp_client_protocol.h"
#include "api/core/credential.h"
#include "api/core/data_parameters.h"
#include "api/core/http_method.h"
#include "api/core/http_request.h"
#include "api/core/json.h"
#include "api/core/oauth_logon.h"
#include "api/core/parameters.h"
#include "api/core/twitter_url.h"
#include "api/endpoints/endpoint_types.h"

namespace qf {

class SocialRequestProvider;
struct SystemAccount;

// A JSON value and the response it came in.
using JSONSuccessHandler = std::function<void(const JSON&, const HTTPURLResponse&)>;
using JSONProgressHandler = std::function<void(const JSON&, const HTTPURLResponse&)>;

class Chirp : public std::enable_shared_from_this<Chirp> {
public:
    // The OAuth callback notification, posted by handleOpenURL.
    struct CallbackNotification {
        static constexpr std::string_view notificationName = "ChirpCallbackNotificationName";
        static constexpr std::string_view optionsURLKey = "ChirpCallbackNotificationOptionsURLKey";
    };

    // The keys by which an endpoint sends raw bytes: the entry under dataKey
    // names the entry that holds the bytes; fileNameKey gives the file name.
    struct DataParameters {
        static constexpr std::string_view dataKey = dataParameterKey;
        static constexpr std::string_view fileNameKey = dataParameterFileNameKey;
    };

    // A streaming request keeps at most this much of its body, and a message
    // split across reads may grow to at most this size while it waits for its end.
    static constexpr std::size_t streamBufferLimit = 1 << 20;

    // OAuthClient (appOnly false) or AppOnlyClient (appOnly true); no credential.
    Chirp(std::string consumerKey, std::string consumerSecret, bool appOnly = false);
    // OAuthClient with the account's token.
    Chirp(std::string consumerKey, std::string consumerSecret, std::string oauthToken,
          std::string oauthTokenSecret);
    // AccountsClient on a system account, signed by the provider (none: the
    // OAuthSocialRequestProvider).
    explicit Chirp(std::shared_ptr<SystemAccount> account,
                   std::shared_ptr<SocialRequestProvider> provider = nullptr);
    // Any transport (tests, custom transports).
    explicit Chirp(std::shared_ptr<ChirpClientProtocol> client);
    ~Chirp();
    Chirp(const Chirp&) = delete;
    Chirp& operator=(const Chirp&) = delete;

    const std::shared_ptr<ChirpClientProtocol>& client() const { return client_; }
    void setClient(std::shared_ptr<ChirpClientProtocol> client) { client_ = std::move(client); }

    // The request convention. GET goes through the transport's get, every
    // other method through its post. downloadProgress receives each JSON
    // message of a stream as it arrives; success receives the parsed body.
    // Exactly one of success and failure is called per request.
    std::shared_ptr<HTTPRequest> jsonRequest(const std::string& path, TwitterURL baseURL,
                                             HTTPMethodType method, const Parameters& parameters,
                                             UploadProgressHandler uploadProgress,
                                             JSONProgressHandler downloadProgress, JSONSuccessHandler success,
                                             FailureHandler failure);

    // The message splitter behind downloadProgress. Bytes that do not yet end
    // a message are kept in carryOver until the rest arrives (one buffer per
    // request); a message that grows beyond streamBufferLimit is dropped.
    static void handleStreamProgress(std::string_view chunk, const HTTPURLResponse& response,
                                     const JSONProgressHandler& downloadProgress, std::string& carryOver);

    // Posts the OAuth callback notification carrying url, on the calling thread.
    static void handleOpenURL(const std::string& url);

    // ---- OAuth web logon ------------------------------------------------
    using TokenSuccessHandler =
        std::function<void(const Credential::OAuthAccessToken&, const HTTPURLResponse&)>;
    // Opens a URL in the user's browser; the default runs xdg-open.
    using BrowserOpener = std::function<void(const std::string& url)>;
    static void setBrowserOpener(BrowserOpener opener);

    // The whole three-legged flow: request token, browser, callback, access
    // token. Returns the logon, which the caller may cancel (or drop: the
    // logon runs on until it ends).
    std::shared_ptr<OAuthLogon> authorize(const std::string& callbackURL, TokenSuccessHandler success,
                                          FailureHandler failure);
    // The steps, each within logon (null: one of their own).
    void postOAuthRequestToken(const std::string& callbackURL, TokenSuccessHandler success,
                               FailureHandler failure, std::shared_ptr<OAuthLogon> logon = nullptr);
    // Steps after the request token: observe the callback, open the browser.
    // The callback's query is read as a web form encodes it (its values
    // percent-decoded, so that the verifier goes on as the service wrote it).
    // The callback that names this request token under "oauth_token" goes on
    // with its "oauth_verifier"; one that names it under "denied" (the user
    // refused) ends the logon as a callback without verifier does. One logon
    // waits at a time: a new one ends an earlier one that still waits with
    // the cancellation error (-999). A logon that has ended holds nothing.
    void awaitOAuthCallback(const Credential::OAuthAccessToken& requestToken, TokenSuccessHandler success,
                            FailureHandler failure, std::shared_ptr<OAuthLogon> logon = nullptr);
    // Signed with the request token (its key and secret), whatever the
    // transport's credential; on success the access token becomes it.
    void postOAuthAccessToken(const Credential::OAuthAccessToken& requestToken, TokenSuccessHandler success,
                              FailureHandler failure, std::shared_ptr<OAuthLogon> logon = nullptr);

    // ---- Application-only bearer tokens ----------------------------------
    using OptionalTokenHandler =
        std::function<void(const std::optional<Credential::OAuthAccessToken>&, const HTTPURLResponse&)>;
    void postOAuth2BearerToken(JSONSuccessHandler success, FailureHandler failure);
    void authorizeAppOnly(OptionalTokenHandler success, FailureHandler failure);
    void invalidateOAuth2BearerToken(OptionalTokenHandler success, FailureHandler failure);

    // ---- Endpoint wrappers, one block per family ---------------------------
    using JSONHandler = JSONResultHandler;
#include "api/endpoints/chirp_endpoints.h"

private:
    // The transport-level success handler of jsonRequest: parses the body on
    // the utility queue and delivers on the main queue.
    static SuccessHandler jsonBodyHandler(JSONSuccessHandler success, FailureHandler failure);

    std::shared_ptr<ChirpClientProtocol> client_;
};

}  // namespace qf
