// The three-legged web logon against the fake service, with a fake browser
// and the callback posted through Chirp::handleOpenURL.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "api/core/chirp.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"
#include "support/python_oracle.h"

namespace qf {
namespace {

// The callback every logon is started with; the request-token route checks that oauth_callback
// equals it, and every URL posted through handleOpenURL is built on it.
const std::string callbackURL = "com.brindlewick.quillframe.oauth://success";
// The secret given to every issued request token, so the access-token request has to be signed
// with it, which oauthlibAccepts checks.
const std::string requestTokenSecret = "rs";

// What one logon's closures received. The closures share the record, so a
// logon that outlives its test never writes to a dead object; a record that
// only the test holds (held() false) is no longer held by any logon.
class LogonOutcome {
public:
    // One logon's counts and last values; the handlers overwrite token and error each time they
    // run, while the counts show how often they ran.
    struct Record {
        int successes = 0;
        int failures = 0;
        std::optional<Credential::OAuthAccessToken> token;
        std::optional<RequestError> error;
    };

    // Read access to the shared record, so tests can write outcome->successes or
    // outcome->token->key.
    const Record* operator->() const { return record_.get(); }
    bool finished() const { return record_->successes + record_->failures > 0; }
    // Each closure from success() or failure() holds a copy of record_, so a count above one means
    // some logon still keeps a handler alive.
    bool held() const { return record_.use_count() > 1; }

    // The closure copies the shared_ptr rather than this, so it stays valid after the LogonOutcome
    // on the test's stack is gone.
    Chirp::TokenSuccessHandler success() const {
        return [record = record_](const Credential::OAuthAccessToken& received, const HTTPURLResponse&) {
            EXPECT_TRUE(isMainThread());
            ++record->successes;
            record->token = received;
        };
    }
    FailureHandler failure() const {
        return [record = record_](const RequestError& received) {
            EXPECT_TRUE(isMainThread());
            ++record->failures;
            record->error = received;
        };
    }
    // Only valid after a failure whose error holds a ChirpError: the optional is dereferenced
    // unchecked and std::get throws std::bad_variant_access for another alternative.
    ChirpError::ErrorKind::Case kind() const { return std::get<ChirpError>(*record_->error).kind.kind(); }
    int urlErrorCode() const {
        // Gives 0 both when no error arrived and when the error is not a URLError.
        const URLError* error = record_->error ? urlError(*record_->error) : nullptr;
        return error == nullptr ? 0 : error->code;
    }

private:
    // Each LogonOutcome starts with its own record; copies of a LogonOutcome share it.
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

// Whether python3-oauthlib's HMAC-SHA1 verifier accepts the request with
// these secrets.
bool oauthlibAccepts(const test::RecordedRequest& request, const std::string& root,
                     const std::string& consumerSecret, const std::string& tokenSecret) {
    // Rebuilds the Authorization header from the recorded oauth parameters; a size above 6, the
    // length of "OAuth ", means a pair is already written, so separators go only between pairs.
    std::string authorization = "OAuth ";
    for (const auto& [name, value] : request.oauthParameters) {
        if (authorization.size() > 6) authorization += ", ";
        authorization += name + "=\"" + test::rfc3986Encode(value) + "\"";
    }
    // The target includes any query string, which oauthlib reads back with urlsplit and signs
    // along with the header and body parameters.
    const std::string uri = root + request.target;
    std::string argument;
    bool first = true;
    // The six fields are hex-encoded and joined with ':' so that any byte, including ':' and
    // newlines, survives in one argument; the script splits and decodes them in this same order.
    const std::string* fields[] = {&request.method, &uri,        &authorization, &request.body,
                                   &consumerSecret, &tokenSecret};
    for (const std::string* field : fields) {
        if (!first) argument += ':';
        first = false;
        argument += test::hexEncoded(*field);
    }
    // The script rebuilds an oauthlib request, collects parameters from query, body and header,
    // unescapes the sent signature and checks it with the given consumer and token secrets.
    const std::string output = test::runPython(
        "import sys\n"
        "from urllib.parse import urlsplit\n"
        "from oauthlib.common import Request\n"
        "from oauthlib.oauth1.rfc5849 import signature, utils\n"
        "h = lambda t: bytes.fromhex(t).decode('utf-8')\n"
        "method, uri, authorization, body, consumer, token = [h(f) for f in sys.argv[1].split(':')]\n"
        "request = Request(uri, http_method=method, body=body, headers={'Authorization': authorization})\n"
        "request.params = signature.collect_parameters(uri_query=urlsplit(uri).query, body=body,\n"
        "                                              headers=request.headers)\n"
        "request.signature = utils.unescape(dict(utils.parse_authorization_header(authorization))\n"
        "                                   ['oauth_signature'])\n"
        "print(signature.verify_hmac_sha1(request, consumer, token))\n",
        argument);
    // Output other than True or False, such as a traceback, fails the test and is shown; the
    // function then answers false.
    EXPECT_TRUE(output == "True\n" || output == "False\n") << output;
    return output == "True\n";
}

class LogonTest : public ::testing::Test {
    // What the token endpoints answer (empty: the regular answer), read on
    // the server's threads. Declared before the service, so that the server
    // has stopped before it goes.
    struct Script {
        // Guards the fields below, which the test thread changes through script() while the routes
        // read them on the server's threads.
        std::mutex mutex;
        // Counts request tokens issued since the last script() call, so the keys are request-1,
        // request-2 and so on.
        int issued = 0;
        std::string requestTokenBody;
        std::string accessTokenBody;
    };
    Script scripted;

protected:
    // serviceURL is built from service.root(), which works because service is declared, and so
    // constructed, before serviceURL.
    LogonTest() : serviceURL(service.root()) {
        service.addConsumer("consumer", "consumer-secret");
        service.route("POST", "/oauth/request_token",
                      [this](const test::RecordedRequest& request, httplib::Response& response) {
                          std::lock_guard lock(scripted.mutex);
                          // A scripted body replaces the whole answer and skips the callback check
                          // and token issuing.
                          if (!scripted.requestTokenBody.empty()) {
                              response.set_content(scripted.requestTokenBody, "text/html");
                              return;
                          }
                          EXPECT_EQ(request.oauthParameter("oauth_callback"), callbackURL);
                          std::string key = "request-" + std::to_string(++scripted.issued);
                          // Registering the key with its secret lets the fake service accept later
                          // requests signed with this request token.
                          service.addToken(key, requestTokenSecret);
                          response.set_content("oauth_token=" + key + "&oauth_token_secret=" +
                                                   requestTokenSecret + "&oauth_callback_confirmed=true",
                                               "text/html");
                      });
        // Unless scripted, the access-token route only checks the verifier and always answers with
        // the same access token and user.
        service.route("POST", "/oauth/access_token",
                      [this](const test::RecordedRequest& request, httplib::Response& response) {
                          std::lock_guard lock(scripted.mutex);
                          if (!scripted.accessTokenBody.empty()) {
                              response.set_content(scripted.accessTokenBody, "text/html");
                              return;
                          }
                          EXPECT_EQ(request.oauthParameter("oauth_verifier"), "the-verifier");
                          response.set_content(
                              "oauth_token=42-access&oauth_token_secret=access-secret&"
                              "user_id=42&screen_name=alice",
                              "text/html");
                      });
        // Registered so that requests signed with the issued access token pass the fake service's
        // check, as the account-settings call in the first test does.
        service.addToken("42-access", "access-secret");
        service.routeStatic("GET", "/1.1/account/settings.json", 200, "{\"screen_name\":\"alice\"}");
        // Records the authorize URL instead of opening a browser; the tests wait on opened to know
        // that the request token has arrived.
        Chirp::setBrowserOpener([this](const std::string& url) { opened.push_back(url); });
    }
    ~LogonTest() override {
        // A no-op opener is set so that a logon still running after this test cannot push into the
        // destroyed fixture's vector.
        Chirp::setBrowserOpener([](const std::string&) {});
    }

    // Scripted answers of the token endpoints (empty: the regular answer).
    void script(std::string requestToken, std::string accessToken) {
        std::lock_guard lock(scripted.mutex);
        scripted.requestTokenBody = std::move(requestToken);
        scripted.accessTokenBody = std::move(accessToken);
        // Resetting the counter makes the next issued key request-1 again, which the tests build
        // their callbacks on.
        scripted.issued = 0;
    }

    // Returns copies of every recorded request whose path matches, in the order the service
    // recorded them.
    std::vector<test::RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<test::RecordedRequest> found;
        for (const auto& r : service.requests()) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }

    test::FakeService service;
    test::ScopedServiceURL serviceURL;
    std::vector<std::string> opened;  // main thread
};

TEST_F(LogonTest, BrowserCallbackCompletesTheLogonAndTheClientSignsAsTheUser) {
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome outcome;
    chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    // Waits until the request token has come back and the authorize page was handed to the opener.
    ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
    // request-1 is the first key issued since the fixture was built.
    EXPECT_EQ(opened, std::vector<std::string>{service.root() + "/oauth/authorize?oauth_token=request-1"});

    auto first = service.lastRequest();
    // The request-token call is signed with the consumer alone, so it carries no oauth_token.
    EXPECT_TRUE(first.authorized) << first.authorizationProblem;
    EXPECT_TRUE(first.body.empty());  // oauth_callback travels in the header only
    EXPECT_FALSE(first.oauthParameter("oauth_token"));

    // A page that opens the scheme with another token is ignored; the logon stays pending.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=someone-else&oauth_verifier=evil");
    // None of these three callbacks names request-1: one names another token, one denies another
    // token and one has no query, so each is ignored.
    Chirp::handleOpenURL(callbackURL + "?denied=someone-else");
    Chirp::handleOpenURL(callbackURL);
    // Runs the main-queue work the callbacks may have queued before the outcome is checked.
    RunLoop::drain();
    EXPECT_FALSE(outcome.finished());
    EXPECT_TRUE(requestsTo("/oauth/access_token").empty());

    // The matching token and verifier complete the logon through the access-token request.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    ASSERT_EQ(outcome->successes, 1);
    EXPECT_EQ(outcome->token->key, "42-access");
    EXPECT_EQ(outcome->token->secret, "access-secret");
    EXPECT_EQ(outcome->token->screenName, "alice");
    EXPECT_EQ(outcome->token->userID, "42");

    // The access-token request is signed with the request token and its
    // secret, as both the fake service and oauthlib check.
    const auto access = requestsTo("/oauth/access_token");
    ASSERT_EQ(access.size(), 1u);
    EXPECT_TRUE(access[0].authorized) << access[0].authorizationProblem;
    EXPECT_EQ(access[0].oauthParameter("oauth_token"), "request-1");
    EXPECT_EQ(access[0].oauthParameter("oauth_verifier"), "the-verifier");
    EXPECT_TRUE(access[0].body.empty());
    // oauthlib accepts the signature with the request token's secret and rejects it with an empty
    // one, so that secret is part of the signing key.
    EXPECT_TRUE(oauthlibAccepts(access[0], service.root(), "consumer-secret", requestTokenSecret));
    EXPECT_FALSE(oauthlibAccepts(access[0], service.root(), "consumer-secret", ""));

    // A second callback reaches nothing.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    // The logon has ended, so the repeated callback sends no second access-token request.
    RunLoop::drain();
    EXPECT_EQ(requestsTo("/oauth/access_token").size(), 1u);

    // The same Chirp now signs as the user.
    std::optional<JSON> settings;
    // No failure handler is passed; the test only waits for the JSON to arrive.
    chirp->getAccountSettings([&](const JSON& json) { settings = json; }, nullptr);
    ASSERT_TRUE(RunLoop::runUntil([&] { return settings.has_value(); }));
    EXPECT_EQ(service.lastRequest().oauthParameter("oauth_token"), "42-access");
    EXPECT_TRUE(service.lastRequest().authorized);
    // The finished logon no longer holds either handler.
    EXPECT_FALSE(outcome.held());
}

TEST_F(LogonTest, RefusingInTheBrowserEndsTheLogonAndLeavesNothingBehind) {
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    const std::weak_ptr<Chirp> watched = chirp;
    LogonOutcome outcome;
    chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    // From here on only the waiting logon can keep the Chirp alive.
    chirp.reset();
    ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
    // The waiting logon holds its Chirp and closures.
    EXPECT_FALSE(watched.expired());
    EXPECT_TRUE(outcome.held());

    // The service sends the browser back with the refused token under "denied".
    Chirp::handleOpenURL(callbackURL + "?denied=request-1");
    // A denied callback that names the pending token ends the logon with badOAuthResponse and no
    // access-token request, and frees the Chirp and both handlers.
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    RunLoop::drain();
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_EQ(outcome.kind(), ChirpError::ErrorKind::Case::badOAuthResponse);
    EXPECT_TRUE(requestsTo("/oauth/access_token").empty());
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(outcome.held());

    // A later callback of that token reaches nothing.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    RunLoop::drain();
    EXPECT_TRUE(requestsTo("/oauth/access_token").empty());
    // The later callback changes nothing, so the failure count stays 1.
    EXPECT_EQ(outcome->failures, 1);
}

TEST_F(LogonTest, ANewLogonEndsTheOneThatStillWaits) {
    auto first = std::make_shared<Chirp>("consumer", "consumer-secret");
    const std::weak_ptr<Chirp> firstWatched = first;
    LogonOutcome one, two;
    first->authorize(callbackURL, one.success(), one.failure());
    // Once the caller's pointer is dropped, the first Chirp lives only through its pending logon.
    first.reset();
    ASSERT_TRUE(RunLoop::runUntil([&] { return opened.size() == 1; }));
    EXPECT_FALSE(one.finished());

    auto second = std::make_shared<Chirp>("consumer", "consumer-secret");
    second->authorize(callbackURL, two.success(), two.failure());
    // Both conditions are awaited together because the test does not rely on which comes first:
    // the first logon's cancellation or the second authorize page.
    ASSERT_TRUE(RunLoop::runUntil([&] { return one.finished() && opened.size() == 2; }));
    RunLoop::drain();
    EXPECT_EQ(one->failures, 1);
    // Starting the second logon ends the first with a cancelled URLError and frees the first Chirp
    // and its handlers.
    EXPECT_EQ(one.urlErrorCode(), URLError::cancelled);
    EXPECT_TRUE(firstWatched.expired());
    EXPECT_FALSE(one.held());
    EXPECT_FALSE(two.finished());

    // The first logon's callback reaches nothing; the second one's completes it.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    RunLoop::drain();
    EXPECT_TRUE(requestsTo("/oauth/access_token").empty());
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-2&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return two.finished(); }));
    RunLoop::drain();
    EXPECT_EQ(two->successes, 1);
    // The first logon's handlers ran exactly once in total, even after the second logon completed.
    EXPECT_EQ(one->failures + one->successes, 1);
    ASSERT_EQ(requestsTo("/oauth/access_token").size(), 1u);
    EXPECT_EQ(requestsTo("/oauth/access_token")[0].oauthParameter("oauth_token"), "request-2");
}

TEST_F(LogonTest, TheCallbacksValuesAreDecodedBeforeTheyAreSentOn) {
    struct Case {
        std::string callbackQuery;  // after the request token's key
        std::string verifier;       // as the access-token request carries it
    };
    // The cases cover percent-escapes, '+' as space, a lower-case escape, an escaped parameter
    // name, escaped non-ASCII bytes and a lone trailing '%' that stays as it is.
    const Case cases[] = {
        {"&oauth_verifier=the-verifier", "the-verifier"},
        {"&oauth_verifier=ab%2Bc%3D%2Fd", "ab+c=/d"},
        {"&oauth_verifier=with+space%7e", "with space~"},
        {"&oauth%5Fverifier=%C3%A9t%C3%A9", "\u00e9t\u00e9"},
        {"&oauth_verifier=100%", "100%"},
    };
    // Any verifier is taken; the exchange only has to be signed right.
    script("", "oauth_token=42-access&oauth_token_secret=access-secret&screen_name=alice");
    // script() ran once before the loop, so keys keep counting across cases: the first case gets
    // request-1, the fifth request-5.
    int logons = 0;
    for (const Case& c : cases) {
        // Cleared so that the wait below stops at this case's authorize page, not an earlier one.
        opened.clear();
        auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
        LogonOutcome outcome;
        chirp->authorize(callbackURL, outcome.success(), outcome.failure());
        ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
        const std::string key = "request-" + std::to_string(++logons);
        // The token's key comes back encoded too.
        Chirp::handleOpenURL(callbackURL + "?oauth_token=request%2D" + std::to_string(logons) +
                             c.callbackQuery);
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); })) << c.callbackQuery;
        EXPECT_EQ(outcome->successes, 1) << c.callbackQuery;

        const auto access = requestsTo("/oauth/access_token");
        // Access-token requests add up over the cases, one for each finished logon.
        ASSERT_EQ(access.size(), static_cast<std::size_t>(logons));
        EXPECT_EQ(access.back().oauthParameter("oauth_token"), key);
        EXPECT_EQ(access.back().oauthParameter("oauth_verifier"), c.verifier) << c.callbackQuery;
        EXPECT_TRUE(access.back().authorized) << access.back().authorizationProblem;
        // The decoded verifier is what gets signed, so oauthlib has to accept the request as
        // recorded.
        EXPECT_TRUE(oauthlibAccepts(access.back(), service.root(), "consumer-secret", requestTokenSecret))
            << c.callbackQuery;
    }
}

TEST_F(LogonTest, BadAnswersEndInBadOAuthResponse) {
    struct Case {
        std::string requestTokenBody;
        std::string accessTokenBody;
        std::string callbackQuery;
        std::size_t accessTokenRequests;
    };
    // In the first three cases the request-token answer is rejected before any authorize page
    // opens; the fourth callback lacks a verifier; the last two access-token answers lack usable
    // token fields.
    const Case cases[] = {
        {"garbage", "", "", 0},
        {"oauth_token=only", "", "", 0},
        {"oauth_token=\xFF\xFE&oauth_token_secret=x", "", "", 0},
        {"", "", "?oauth_token=request-1", 0},  // no verifier: nothing more is sent
        {"", "<html>oops</html>", "?oauth_token=request-1&oauth_verifier=the-verifier", 1},
        {"", "oauth_token_secret=s", "?oauth_token=request-1&oauth_verifier=the-verifier", 1},
    };
    for (const auto& c : cases) {
        // Also resets the issued count, so every case's token is request-1.
        script(c.requestTokenBody, c.accessTokenBody);
        opened.clear();
        const std::size_t before = requestsTo("/oauth/access_token").size();
        auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
        LogonOutcome outcome;
        chirp->authorize(callbackURL, outcome.success(), outcome.failure());
        // Some cases fail before the browser is asked to open, so the wait ends on either event.
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished() || !opened.empty(); }));
        // The callback is posted only when the logon is still waiting; in the first three cases it
        // has already failed.
        if (!outcome.finished()) Chirp::handleOpenURL(callbackURL + c.callbackQuery);
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); })) << c.requestTokenBody;
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome.kind(), ChirpError::ErrorKind::Case::badOAuthResponse);
        EXPECT_EQ(std::get<ChirpError>(*outcome->error).description(),
                  "[badOAuthResponse] - Bad OAuth response received from server");
        // The count is compared as a difference from the count before this case, since earlier
        // cases already added requests.
        EXPECT_EQ(requestsTo("/oauth/access_token").size() - before, c.accessTokenRequests);
    }
}

TEST_F(LogonTest, ACancelledLogonEndsAtEveryStepWithoutCallingEitherHandlerAndLeavesNothingBehind) {
    // The three points at which cancel() is called: before the request token arrives, while the
    // browser is awaited, and after the callback has started the access-token request.
    enum class Step { requestTokenInFlight, waitingForTheBrowser, accessTokenInFlight };
    for (const Step step :
         {Step::requestTokenInFlight, Step::waitingForTheBrowser, Step::accessTokenInFlight}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Resets the issued count, so every step's callback names request-1.
        script("", "");
        opened.clear();
        const std::size_t accessRequests = requestsTo("/oauth/access_token").size();
        auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
        const std::weak_ptr<Chirp> watched = chirp;
        LogonOutcome outcome;
        const std::shared_ptr<OAuthLogon> logon =
            chirp->authorize(callbackURL, outcome.success(), outcome.failure());
        ASSERT_NE(logon, nullptr);
        // Afterwards only the logon can keep the Chirp alive, which the expired check below tests.
        chirp.reset();
        if (step != Step::requestTokenInFlight) {
            ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
        }
        if (step == Step::accessTokenInFlight) {
            // On the main thread the callback starts the access-token request at once.
            Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
        }
        // Cancelling must not call either handler; cancelling twice must not either.
        logon->cancel();
        EXPECT_TRUE(logon->isCancelled());
        logon->cancel();  // twice is harmless

        // The browser's answer now reaches nobody. A request stopped before it
        // went out fails (-999) when the main queue launches it, and that
        // failure reaches nobody either.
        Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
        // Drained until nothing is left, because running queued work can queue more, such as a
        // stopped request's failure.
        while (RunLoop::drain() > 0) {
        }
        EXPECT_FALSE(outcome.finished());
        if (step == Step::requestTokenInFlight) {
            // The request-token answer was dropped, so no authorize page was ever opened.
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_EQ(requestsTo("/oauth/access_token").size(), accessRequests);
        // The handle the caller keeps holds neither the Chirp nor the closures.
        EXPECT_TRUE(watched.expired());
        EXPECT_FALSE(outcome.held());
    }
}

TEST_F(LogonTest, CancellingAFinishedLogonChangesNothing) {
    auto chirp = std::make_shared<Chirp>("consumer", "consumer-secret");
    LogonOutcome outcome;
    const auto logon = chirp->authorize(callbackURL, outcome.success(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return !opened.empty(); }));
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-1&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    // Cancelling after success calls no handler again and leaves the Chirp signed in.
    logon->cancel();
    RunLoop::drain();
    EXPECT_EQ(outcome->successes, 1);
    EXPECT_EQ(outcome->failures, 0);
    ASSERT_TRUE(chirp->client()->credential());

    // A new logon after a cancelled one is not ended by it.
    const auto cancelled = chirp->authorize(callbackURL, LogonOutcome().success(), LogonOutcome().failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return opened.size() == 2; }));
    // Cancelling this logon must not end the one started next.
    cancelled->cancel();
    LogonOutcome next;
    chirp->authorize(callbackURL, next.success(), next.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return opened.size() == 3; }));
    // The third key issued in this test, request-3, belongs to the newest logon.
    Chirp::handleOpenURL(callbackURL + "?oauth_token=request-3&oauth_verifier=the-verifier");
    ASSERT_TRUE(RunLoop::runUntil([&] { return next.finished(); }));
    EXPECT_EQ(next->successes, 1);
}

TEST_F(LogonTest, TransportFailuresOfTheTokenRequestsReachTheCaller) {
    // With the request-token route answering 500, the logon fails with urlResponseError and never
    // opens the browser.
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
