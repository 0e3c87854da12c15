#include "api/core/credential.h"

#include <gtest/gtest.h>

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

TEST(Credential, HoldsATokenOrAnAccountAndIsShared) {
    const auto credential = std::make_shared<Credential>(Token("", ""));
    ASSERT_TRUE(credential->accessToken);
    EXPECT_EQ(credential->accessToken->key, "");  // taken without checks
    EXPECT_EQ(credential->account, nullptr);

    const auto& other = credential;  // shared by reference
    other->accessToken->verifier.emplace(1, 'v');
    EXPECT_EQ(credential->accessToken->verifier, "v");

    const Credential accountCredential(std::shared_ptr<SystemAccount>{});
    EXPECT_FALSE(accountCredential.accessToken);
}

}  // namespace
}  // namespace qf
