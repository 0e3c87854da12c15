#include "api/core/credential.h"

#include <gtest/gtest.h>

#include "api/core/oauth_client.h"
#include "api/core/social_request.h"

namespace qf {
namespace {

using Token = Credential::OAuthAccessToken;

TEST(OAuthAccessToken, ParsesTokenResponseBodies) {
    struct Case {
        std::string body;
        std::optional<Token> expected;
    };
    Token plain("key", "secret");
    Token withUser("key", "secret");
    withUser.screenName = "alice";
    withUser.userID = "42";
    Token encoded("a%2Bb", "s+t");
    Token later("second", "secret");
    const std::vector<Case> cases = {
        {"oauth_token=key&oauth_token_secret=secret", plain},
        {"oauth_token=key&oauth_token_secret=secret&screen_name=alice&user_id=42", withUser},
        {"user_id=42&screen_name=alice&oauth_token_secret=secret&oauth_token=key&x_auth_expires=0", withUser},
        {"oauth_token=a%2Bb&oauth_token_secret=s+t", encoded},
        {"oauth_token=first&oauth_token_secret=secret&oauth_token=second", later},
        {"oauth_token=key&oauth_token_secret=secret&oauth_callback_confirmed=true", plain},
        {"oauth_token=key", std::nullopt},
        {"oauth_token_secret=secret", std::nullopt},
        {"oauth_token=&oauth_token_secret=secret", std::nullopt},
        {"oauth_token=key&oauth_token_secret=", std::nullopt},
        {"", std::nullopt},
        {"{\"errors\":[{\"code\":32}]}", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Token::fromQueryString(c.body), c.expected) << c.body;
    }
    const auto token = Token::fromQueryString("oauth_token=key&oauth_token_secret=secret");
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->verifier);
    EXPECT_FALSE(token->screenName);
    EXPECT_FALSE(token->userID);
}

// The Authorization value of one fixed request, with a fixed timestamp and
// nonce: two clients that sign alike give the same text.
std::string signedHeader(OAuthClient& client) {
    client.setTimestampSource([] { return std::int64_t{1318622958}; });
    client.setNonceSource([] { return std::string("fixed-nonce"); });
    return client.authorizationHeader(HTTPMethodType::GET, "https://api.twitter.com/1.1/a.json",
                                      Parameters{{"q", "1"}}, false);
}

TEST(Credential, ClientsSignWithTheSharedCredentialAsItIsNow) {
    // References: clients built with a token, or without one.
    OAuthClient token("ck", "cs", "key", "secret");
    OAuthClient otherToken("ck", "cs", "key2", "secret2");
    OAuthClient otherSecret("ck", "cs", "key2", "secret");
    OAuthClient emptyToken("ck", "cs", "", "");
    OAuthClient noToken("ck", "cs");

    // Each constructor sets exactly one of the two.
    const auto shared = std::make_shared<Credential>(Token("key", "secret"));
    ASSERT_TRUE(shared->accessToken);
    EXPECT_EQ(shared->account, nullptr);
    const auto account = std::make_shared<Credential>(
        std::make_shared<SystemAccount>(SystemAccount{"alice", "ck", "cs", "t", "ts"}));
    EXPECT_FALSE(account->accessToken);
    ASSERT_NE(account->account, nullptr);

    OAuthClient first("ck", "cs");
    OAuthClient second("ck", "cs");
    EXPECT_EQ(signedHeader(first), signedHeader(noToken));
    first.setCredential(shared);
    second.setCredential(shared);
    EXPECT_EQ(signedHeader(first), signedHeader(token));
    EXPECT_NE(signedHeader(first), signedHeader(noToken));

    // A change to the shared credential reaches every client that holds it:
    // the key goes out as "oauth_token", the secret only signs.
    shared->accessToken = Token("key2", "secret2");
    EXPECT_EQ(signedHeader(first), signedHeader(otherToken));
    EXPECT_EQ(signedHeader(second), signedHeader(otherToken));
    shared->accessToken->secret = "secret";
    EXPECT_EQ(signedHeader(second), signedHeader(otherSecret));
    EXPECT_NE(signedHeader(second), signedHeader(otherToken));

    // An account is no token of OAuth's: the consumer signs alone.
    first.setCredential(account);
    EXPECT_EQ(signedHeader(first), signedHeader(noToken));
    EXPECT_EQ(signedHeader(first).find("oauth_token"), std::string::npos);

    // An empty token is taken without checks.
    first.setCredential(std::make_shared<Credential>(Token("", "")));
    EXPECT_EQ(signedHeader(first), signedHeader(emptyToken));
    EXPECT_NE(signedHeader(first).find("oauth_token=\"\""), std::string::npos);
    EXPECT_NE(signedHeader(first), signedHeader(noToken));
}

}  // namespace
}  // namespace qf
