// The three-legged web logon against the fake service, with a fake browser
// and the callback posted through Chirp::handleOpenURL.

#include <gtest/gtest.h>

#include <atomic>

#include "api/core/chirp.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"

namespace qf {
namespace {

using test::Outcome;

const std::string callbackURL = "com.brindlewick.quillframe.oauth://success";

struct LogonOutcome {
    int successes = 0;
    int failures = 0;
    std::optional<Credential::OAuthAccessToken> token;
    std::optional<RequestError> error;
    bool finished() const { return successes + failures > 0; }
    Chirp::TokenSuccessHandler success() {
        return [this](const Credential::OAuthAccessToken& received, const HTTPURLResponse&) {
            EXPECT_TRUE(isMainThread());
            ++successes;
            token = received;
        };
    }
    FailureHandler failure() {
        return [this](const RequestError& received) {
            EXPECT_TRUE(isMainThread());
            ++failures;
            error = received;
        };
    }
    ChirpError::ErrorKind::Case kind() const { return std::get<ChirpError>(*error).kind.kind(); }
};

class LogonTest : public ::testing::Test {
protected:
    LogonTest() : serviceURL(service.root()) {
        service.addConsumer("consumer", "consumer-secret");
        // The access-token request carries the request token; it is signed
        // with the consumer secret alone.
        service.route("POST", "/oauth/request_token",
                      [this](const test::RecordedRequest& request, httplib::Response& response) {
                          if (!requestTokenBody.empty()) {
                              response.set_content(requestTokenBody, "text/html");
                              return;
                          }
                          EXPECT_EQ(request.oauthParameter("oauth_callback"), callbackURL);
                          std::string key = "request-" + std::to_string(++issued);
                          service.addToken(key, "");
                          response.set_content("oauth_token=" + key +
                                                   "&oauth_token_secret=rs&oauth_callback_confirmed=true",
                                               "text/html");
                      });
        service.route("POST", "/oauth/access_token",
                      [this](const test::RecordedRequest& request, httplib::Response& response) {
                          if (!accessTokenBody.empty()) {
                              response.set_content(accessTokenBody, "text/html");
                              return;
                          }
                          EXPECT_EQ(request.oauthParameter("oauth_verifier"), "the-verifier");
                          response.set_content("oauth_token=42-access&oauth_token_secret=access-secret&"
                                               "user_id=42&screen_name=alice",
                                               "text/html");
                      });
        service.addToken("42-access", "access-secret");
        service.routeStatic("GET", "/1.1/account/settings.json", 200, "{\"screen_name\":\"alice\"}");
        Chirp::setBrowserOpener([this](const std::string& url) { opened.push_back(url); });
    }
    ~LogonTest() override {
        Chirp::setBrowserOpener([](const std::string&) {});
    }

    std::size_t requestsTo(const std::string& path) {
        std::size_t count = 0;
        for (const auto& r : service.requests()) count += r.path == path ? 1 : 0;
        return count;
    }

    test::FakeService service;
    test::ScopedServiceURL serviceURL;
    std::atomic<int> issued{0};
    std::string requestTokenBody;
    std::string accessTokenBody;
    std::vector<std::string> opened;
};

TEST_F(LogonTest, BrowserCallbackCompletesTheLogonAndTheClientSignsAsTheUser) {
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome outcome;
    chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{service.root() + "/oauth/authorize?oauth_token=request-1"});

    auto first = service.lastRequest();
    EXPECT_TRUE(first.authorized) << first.authorizationProblem;
    EXPECT_TRUE(first.body.empty());  // oauth_callback travels in the header only
    EXPECT_FALSE(first.oauthParameter("oauth_token"));

    // A page that opens the scheme with another token is ignored; the logon stays pending.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=someone-else&oauth_verifier=evil");
    Chirp::handleOpenURL(callbackURL);
    RunLoop::drain();
    EXPECT_FALSE(outcome.finished());
    EXPECT_EQ(requestsTo("/oauth/access_token"), 0u);

    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.token->key, "42-access");
    EXPECT_EQ(outcome.token->secret, "access-secret");
    EXPECT_EQ(outcome.token->screenName, "alice");
    EXPECT_EQ(outcome.token->userID, "42");
    auto access = service.lastRequest();
    EXPECT_TRUE(access.authorized) << access.authorizationProblem;
    EXPECT_EQ(access.oauthParameter("oauth_token"), "request-1");
    EXPECT_TRUE(access.body.empty());

    // A second callback reaches nothing.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    RunLoop::drain();
    EXPECT_EQ(requestsTo("/oauth/access_token"), 1u);

    // The same Chirp now signs as the user.
    std::optional<JSON> settings;
    chirp->getAccountSettings([&](const JSON& json) { settings = json; }, nullptr);
    ASSERT_TRUE(RunLoop::runUntil([&] { return settings.has_value(); }));
    EXPECT_EQ(service.lastRequest().oauthParameter("oauth_token"), "42-access");
    EXPECT_TRUE(service.lastRequest().authorized);
}

TEST_F(LogonTest, TwoPendingLogonsEachTakeOnlyTheirOwnCallback) {
    auto first = std::make_shared<Chirp>("consumer", "consumer-secret");
    auto second = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome one, two;
    first->authorize(callbackURL, one.success(), one.failure());
    second->authorize(callbackURL, two.success(), two.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return opened.size() == 2; }));
    std::string secondToken = opened[1].substr(opened[1].find("oauth_token=") + 12);
    Chirp::handleOpenURL(callbackURL + "?oauth_token=" + secondToken + "&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return one.finished() || two.finished(); }));
    RunLoop::drain();
    // Exactly the logon whose request token came back finished; the other waits on.
    EXPECT_EQ(one.successes + two.successes, 1);
    EXPECT_EQ(one.failures + two.failures, 0);
    EXPECT_NE(one.finished(), two.finished());
}

TEST_F(LogonTest, BadAnswersEndInBadOAuthResponse) {
    struct Case {
        std::string requestTokenBody;
        std::string accessTokenBody;
        std::string callbackQuery;
        int accessTokenRequests;
    };
    const Case cases[] = {
        {"garbage", "", "", 0},
        {"oauth_token=only", "", "", 0},
        {"oauth_token=\xFF\xFE&oauth_token_secret=x", "", "", 0},
        {"", "", "?oauth_token=request-1", 0},  // no verifier: nothing more is sent
        {"", "<html>oops</html>", "?oauth_token=request-1&oauth_verifier=the-verifier", 1},
        {"", "oauth_token_secret=s", "?oauth_token=request-1&oauth_verifier=the-verifier", 1},
    };
    for (const auto& c : cases) {
        requestTokenBody = c.requestTokenBody;
        accessTokenBody = c.accessTokenBody;
        issued = 0;
        opened.clear();
        std::size_t before = requestsTo("/oauth/access_token");
        auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
        LogonOutcome outcome;
        chirp->authorize(callbackURL, outcome.success(), outcome.failure());
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished() || !opened.empty(); }));
        if (!outcome.finished()) Chirp::handleOpenURL(callbackURL + c.callbackQuery);
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); })) << c.requestTokenBody;
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.kind(), ChirpError::ErrorKind::Case::badOAuthResponse);
        EXPECT_EQ(std::get<ChirpError>(*outcome.error).description(),
                  "[badOAuthResponse] - Bad OAuth response received from server");
        EXPECT_EQ(requestsTo("/oauth/access_token") - before, static_cast<std::size_t>(c.accessTokenRequests));
    }
}

TEST_F(LogonTest, ACancelledLogonEndsAtEveryStepWithoutCallingEitherHandler) {
    enum class Step { requestTokenInFlight, waitingForTheBrowser, accessTokenInFlight };
    for (const Step step : {Step::requestTokenInFlight, Step::waitingForTheBrowser, Step::accessTokenInFlight}) {
        SCOPED_TRACE(static_cast<int>(step));
        issued = 0;
        opened.clear();
        const std::size_t accessRequests = requestsTo("/oauth/access_token");
        auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
        LogonOutcome outcome;
        const std::shared_ptr<OAuthLogon> logon = chirp->authorize(callbackURL, outcome.success(), outcome.failure());
        ASSERT_NE(logon, nullptr);
        if (step != Step::requestTokenInFlight) {
            ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
        }
        if (step == Step::accessTokenInFlight) {
            // On the main thread the callback starts the access-token request at once.
            Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
        }
        logon->cancel();
        EXPECT_TRUE(logon->isCancelled());
        logon->cancel();  // twice is harmless

        // The browser's answer now reaches nobody. A request stopped before it
        // went out fails (-999) when the main queue launches it, and that
        // failure reaches nobody either.
        Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
        while (RunLoop::drain() > 0) {
        }
        EXPECT_FALSE(outcome.finished());
        if (step == Step::requestTokenInFlight) {
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_EQ(requestsTo("/oauth/access_token"), accessRequests);
        EXPECT_FALSE(chirp->client()->credential());
    }
}

TEST_F(LogonTest, CancellingAFinishedLogonChangesNothing) {
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome outcome;
    const auto logon = chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    logon->cancel();
    RunLoop::drain();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    ASSERT_TRUE(chirp->client()->credential());
}

TEST_F(LogonTest, TransportFailuresOfTheTokenRequestsReachTheCaller) {
    service.routeStatic("POST", "/oauth/request_token", 500, "down");
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome outcome;
    chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.kind(), ChirpError::ErrorKind::Case::urlResponseError);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace qf
