// Application-only authentication: Basic and Bearer headers, the bearer-token
// flow and its failures, and giving the token back.

#include <gtest/gtest.h>

#include "api/core/app_only_client.h"
#include "api/core/base64.h"
#include "api/core/chirp.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"

namespace qf {
namespace {

using test::Outcome;

// Collects what one authorizeAppOnly or invalidateOAuth2BearerToken call reports. The handlers
// capture this, so a TokenOutcome must stay alive until the run loop wait for it has returned.
struct TokenOutcome {
    int calls = 0;
    int failures = 0;
    std::optional<Credential::OAuthAccessToken> token;
    std::optional<RequestError> error;
    // True once either handler has run at least once. The tests then check the counts to see that
    // exactly one of them ran.
    bool finished() const { return calls + failures > 0; }
    Chirp::OptionalTokenHandler success() {
        return [this](const std::optional<Credential::OAuthAccessToken>& received, const HTTPURLResponse&) {
            // Token success is expected on the main thread, and this is checked each time the
            // handler runs.
            EXPECT_TRUE(isMainThread());
            ++calls;
            // The optional is kept as received, so an answer that names no token leaves token
            // empty, as the invalidation test checks.
            token = received;
        };
    }
    FailureHandler failure() {
        return [this](const RequestError& received) {
            ++failures;
            error = received;
        };
    }
    // Call this only after a failure was counted: an empty error cannot be dereferenced, and
    // std::get throws std::bad_variant_access if the failure was not a ChirpError.
    const ChirpError& chirpError() const { return std::get<ChirpError>(*error); }
};

class AppOnlyTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, and service is declared before serviceURL, so
    // root() is called on a fully built service.
    AppOnlyTest() : serviceURL(service.root()) {
        // The key and secret hold '+' and '/', so the tests see them percent-encoded: "ck+key"
        // becomes "ck%2Bkey".
        service.addConsumer("ck+key", "cs/secret");
        // The fake accepts this token. Its %2F stays encoded in what the client receives and
        // stores.
        service.addBearerToken("AAAA%2FBBB");
        service.routeStatic("GET", "/1.1/search/tweets.json", 200, "{}");
        service.routeStatic("POST", "/1.1/statuses/filter.json", 200, "{}");
    }
    // Each call replaces the /oauth2/token route, so every failing case in the loop below gets its
    // own answer.
    void setTokenAnswer(std::string body) {
        service.routeStatic("POST", "/oauth2/token", 200, std::move(body));
    }

    test::FakeService service;
    test::ScopedServiceURL serviceURL;
};

TEST_F(AppOnlyTest, BasicBeforeAndBearerAfterAuthorizing) {
    // Worked example: each part is percent-encoded first ('+' to %2B, '/' to %2F), then the two
    // are joined by ':' and base64-encoded.
    EXPECT_EQ(AppOnlyClient::basicCredentials("ck+key", "cs/secret"), base64Encoded("ck%2Bkey:cs%2Fsecret"));
    setTokenAnswer(R"({"token_type":"bearer","access_token":"AAAA%2FBBB"})");
    auto chirp = std::make_shared<Chirp>("ck+key", "cs/secret", true);

    Outcome get;
    chirp->jsonRequest("search/tweets.json", TwitterURL::api, HTTPMethodType::GET, {{"q", "x"}}, nullptr,
                       nullptr, get.jsonSuccess(), get.failure());
    // The test waits for the fake to record this GET before authorizing, so it is known to have
    // left with no credential and no Authorization header.
    ASSERT_TRUE(RunLoop::runUntil([&] { return service.requestCount() == 1; }));
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));

    TokenOutcome authorized;
    chirp->authorizeAppOnly(authorized.success(), authorized.failure());
    // Both must finish before requests() is scanned below, so the scan also sees this first,
    // unauthenticated GET.
    ASSERT_TRUE(RunLoop::runUntil([&] { return authorized.finished() && get.finished(); }));
    ASSERT_EQ(authorized.calls, 1);
    EXPECT_EQ(authorized.token->key, "AAAA%2FBBB");
    // A bearer token has no secret, so the secret part of the token is empty.
    EXPECT_EQ(authorized.token->secret, "");
    // This is the token POST, because the earlier GET was already recorded before authorizeAppOnly
    // ran.
    auto tokenRequest = service.lastRequest();
    EXPECT_EQ(tokenRequest.auth, test::RecordedRequest::Auth::basic);
    EXPECT_TRUE(tokenRequest.authorized) << tokenRequest.authorizationProblem;
    EXPECT_EQ(tokenRequest.body, "grant_type=client_credentials");
    EXPECT_EQ(tokenRequest.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Successful authorization also installs the token as the client's credential, and the next
    // requests use it.
    ASSERT_TRUE(chirp->client()->credential());
    EXPECT_EQ(chirp->client()->credential()->accessToken->key, "AAAA%2FBBB");

    Outcome bearerGet, bearerPost;
    chirp->jsonRequest("search/tweets.json", TwitterURL::api, HTTPMethodType::GET, {{"q", "x"}}, nullptr,
                       nullptr, bearerGet.jsonSuccess(), bearerGet.failure());
    chirp->jsonRequest("statuses/filter.json", TwitterURL::api, HTTPMethodType::POST, {{"track", "a b,[c]"}},
                       nullptr, nullptr, bearerPost.jsonSuccess(), bearerPost.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return bearerGet.finished() && bearerPost.finished(); }));
    EXPECT_EQ(bearerGet.successes + bearerPost.successes, 2);
    // Every recorded request is checked except the token exchange and the first unauthenticated
    // GET, which leaves the two bearer requests.
    for (const auto& r : service.requests()) {
        if (r.path == "/oauth2/token") continue;
        if (r.auth == test::RecordedRequest::Auth::none) continue;  // the first GET
        // (The fake's server library percent-decodes header values.)
        EXPECT_EQ(r.header("Authorization"), "Bearer AAAA/BBB");
        EXPECT_TRUE(r.authorized);
        if (r.method == "POST") {
            // A bearer POST body is a percent-encoded form with its content type.
            EXPECT_EQ(r.body, "track=a%20b%2C%5Bc%5D");
            EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        }
    }
}

// Each case is a /oauth2/token answer that must end in exactly one failure of the given kind, with
// no credential installed.
TEST_F(AppOnlyTest, BearerTokenAnswersThatFail) {
    struct Case {
        std::string body;
        ChirpError::ErrorKind::Case kind;
        std::string message;
        // Zero means the case has no response error code to check.
        std::int64_t code = 0;
    };
    // A token_type of "Bearer" fails because it does not match "bearer", and a non-string
    // access_token fails too. An errors object with an integer code becomes responseError carrying
    // code 99. An errors array, a string code, a code too large for an integer and a top-level
    // array all give invalidJSONResponse. A form-encoded body is not JSON at all.
    const Case cases[] = {
        {R"({"token_type":"Bearer","access_token":"x"})",
         ChirpError::ErrorKind::Case::invalidAppOnlyBearerToken,
         "Cannot find bearer token in server response"},
        {R"({"token_type":"bearer","access_token":7})",
         ChirpError::ErrorKind::Case::invalidAppOnlyBearerToken,
         "Cannot find bearer token in server response"},
        {R"({"errors":{"code":99,"message":"Unable to verify"}})", ChirpError::ErrorKind::Case::responseError,
         "Unable to verify", 99},
        {R"({"errors":[{"code":99,"message":"m"}]})", ChirpError::ErrorKind::Case::invalidJSONResponse,
         "Cannot find JSON dictionary in response"},
        {R"({"errors":{"code":"99","message":"m"}})", ChirpError::ErrorKind::Case::invalidJSONResponse,
         "Cannot find JSON dictionary in response"},
        {R"({"errors":{"code":1e300,"message":"m"}})", ChirpError::ErrorKind::Case::invalidJSONResponse,
         "Cannot find JSON dictionary in response"},
        {R"([])", ChirpError::ErrorKind::Case::invalidJSONResponse,
         "Cannot find JSON dictionary in response"},
        {"oauth_token=x", ChirpError::ErrorKind::Case::jsonParseError, ""},
    };
    for (const auto& c : cases) {
        setTokenAnswer(c.body);
        // A fresh Chirp for each case, so no credential carries over from one case to the next.
        auto chirp = std::make_shared<Chirp>("ck+key", "cs/secret", true);
        TokenOutcome outcome;
        chirp->authorizeAppOnly(outcome.success(), outcome.failure());
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); })) << c.body;
        EXPECT_EQ(outcome.failures, 1) << c.body;
        EXPECT_EQ(outcome.chirpError().kind.kind(), c.kind) << c.body;
        // An empty message means the text is not compared, as in the jsonParseError case.
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.chirpError().message, c.message);
        }
        if (c.code != 0) {
            EXPECT_EQ(outcome.chirpError().kind.responseErrorPayload()->code, c.code);
        }
        EXPECT_FALSE(chirp->client()->credential()) << c.body;
    }
}

TEST_F(AppOnlyTest, InvalidatingSendsBasicCredentialsAndTheToken) {
    auto chirp = std::make_shared<Chirp>("ck+key", "cs/secret", true);
    // The token is installed directly, with no token exchange, so invalidation is tested on its
    // own.
    chirp->client()->setCredential(
        std::make_shared<Credential>(Credential::OAuthAccessToken("AAAA%2FBBB", "")));
    service.routeStatic("POST", "/oauth2/invalidate_token", 200, R"({"access_token":"AAAA%2FBBB"})");
    TokenOutcome outcome;
    // The request must carry Basic consumer credentials and send the stored token as the
    // access_token form parameter.
    chirp->invalidateOAuth2BearerToken(outcome.success(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.token->key, "AAAA%2FBBB");
    // The answer names the token, so the client's credential is cleared.
    EXPECT_FALSE(chirp->client()->credential());
    auto request = service.lastRequest();
    EXPECT_EQ(request.auth, test::RecordedRequest::Auth::basic);
    EXPECT_TRUE(request.authorized);
    EXPECT_EQ(request.formParameters, (test::Pairs{{"access_token", "AAAA%2FBBB"}}));

    // An answer that names no token leaves the credential alone.
    chirp->client()->setCredential(std::make_shared<Credential>(Credential::OAuthAccessToken("T", "")));
    service.routeStatic("POST", "/oauth2/invalidate_token", 200, "{}");
    TokenOutcome unnamed;
    chirp->invalidateOAuth2BearerToken(unnamed.success(), unnamed.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return unnamed.finished(); }));
    EXPECT_EQ(unnamed.calls, 1);
    // Success still runs, but with an empty token.
    EXPECT_FALSE(unnamed.token);
    EXPECT_TRUE(chirp->client()->credential());
}

}  // namespace
}  // namespace qf
