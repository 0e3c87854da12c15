// The accounts facade: the logon check, the short-URL configuration, the
// stored account list with its notifications, adding an account through the
// browser logon, and avatars through the image-loader interface.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "accounts/twitter.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/core/system_log.h"
#include "platform/core/user_defaults.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/loopback_server.h"
#include "support/notification_log.h"
#include "support/shared_files_peer/shared_files_peer_process.h"
#include "support/temp_home.h"
#include "upload_harness.h"

namespace qf {
namespace {

using test::FakeService;
using test::NotificationLog;
using test::recorded;
using test::ScopedServiceURL;

// A fake service that knows the application's consumer and one account.
struct FacadeService {
    // url is built from service.root(), which works because service is declared before url and so
    // is constructed first.
    FacadeService() : url(service.root()) {
        service.addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
        service.addToken("1234-alice", "alice-secret");
        service.setRequireAuthorization(true);
    }
    // Counts recorded requests whose path matches exactly, across every request the fake has seen.
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service.requests()) {
            n += request.path == path ? 1 : 0;
        }
        return n;
    }
    FakeService service;
    ScopedServiceURL url;
};

// Joins screen name, key and secret with colons, so one comparison checks order and all three
// fields.
std::vector<std::string> screenNames(const std::vector<TwitterAccountPtr>& accounts) {
    std::vector<std::string> names;
    for (const auto& account : accounts) {
        names.push_back(account->screenName + ":" + account->key + ":" + account->secret);
    }
    return names;
}

// ---- logon ----------------------------------------------------------------

struct LogonCase {
    std::string name;
    int status;
    std::string body;
    TwitterLogonResult::Case expected;
    // Set only for cases whose failure should carry the HTTP status of the service's answer.
    std::optional<std::int64_t> errorStatus;  // of a ChirpError urlResponseError
};

// gtest prints a parameter through PrintTo; this shows the case name instead of raw bytes.
void PrintTo(const LogonCase& c, std::ostream* out) { *out << c.name; }

class LogonCheck : public ::testing::TestWithParam<LogonCase> {};

TEST_P(LogonCheck, MapsTheAnswerToOneResult) {
    const auto& c = GetParam();
    FacadeService fake;
    fake.service.routeStatic("GET", "/1.1/account/settings.json", c.status, c.body);
    Twitter twitter;
    // Kept to check that logon replaces the client even when the check fails.
    const auto firstChirp = twitter.chirp();
    auto account = std::make_shared<TwitterAccount>("1234-alice", "alice-secret", "alice");
    int calls = 0;
    std::optional<TwitterLogonResult> result;
    twitter.logon(account, [&](const TwitterLogonResult& r) {
        EXPECT_TRUE(isMainThread());
        ++calls;
        result = r;
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return calls > 0; }));
    // Drained after the first call so that a second, late callback would still be counted.
    RunLoop::drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->kind(), c.expected);
    // The account is stored on the facade whatever the answer was.
    EXPECT_EQ(twitter.twitterAccount(), account);
    EXPECT_NE(twitter.chirp(), firstChirp);
    // Only unableToConnect carries an error: a server error keeps its status (500), while an
    // unparsable 200 body has no response payload, so it reads as nullopt.
    if (c.expected == TwitterLogonResult::Case::unableToConnect) {
        ASSERT_NE(result->error(), nullptr);
        const auto* chirp = chirpError(*result->error());
        ASSERT_NE(chirp, nullptr);
        const auto* response = chirp->kind.urlResponseErrorPayload();
        EXPECT_EQ(response ? std::optional<std::int64_t>(response->status) : std::nullopt, c.errorStatus);
    } else {
        EXPECT_EQ(result->error(), nullptr);
    }
    // The check went out signed with the account's token.
    bool sawSettings = false;
    for (const auto& request : fake.service.requests()) {
        if (request.path == "/1.1/account/settings.json") {
            sawSettings = true;
            EXPECT_TRUE(request.authorized) << request.authorizationProblem;
            EXPECT_EQ(request.oauthParameter("oauth_token"), "1234-alice");
        }
    }
    EXPECT_TRUE(sawSettings);
}

// Each case's name becomes the test's name through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Answers, LogonCheck,
    ::testing::Values(
        LogonCase{"ok", 200, recorded("account_settings.twitter-ruby.json"),
                  TwitterLogonResult::Case::success, std::nullopt},
        LogonCase{"refused", 401, recorded("error_401_could_not_authenticate_32.issue-transcript.json"),
                  TwitterLogonResult::Case::unauthorized, std::nullopt},
        LogonCase{"serverError", 500, "<html>oops</html>", TwitterLogonResult::Case::unableToConnect, 500},
        LogonCase{"unparsableBody", 200, "not json", TwitterLogonResult::Case::unableToConnect,
                  std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(LogonCheck, WithoutNetworkEndsOnceAsUnableToConnect) {
    std::string root;
    {
        // The server starts and is destroyed at once, leaving a base URL that nothing listens on.
        test::LoopbackServer server;
        server.start();
        root = server.baseURL();
    }  // nothing listens on that port any more
    ScopedServiceURL url(root);
    // Swallows the printed transport error so the test output stays quiet.
    ScopedStandardOutputSink quiet([](std::string_view) {});
    Twitter twitter;
    int calls = 0;
    std::optional<TwitterLogonResult> result;
    twitter.logon(std::make_shared<TwitterAccount>("k", "s", "bob"), [&](const TwitterLogonResult& r) {
        ++calls;
        result = r;
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return calls > 0; }));
    RunLoop::drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->kind(), TwitterLogonResult::Case::unableToConnect);
    ASSERT_NE(result->error(), nullptr);
    // chirpError is null when the failure did not come from an answer of the service.
    EXPECT_EQ(chirpError(*result->error()), nullptr);  // a transport error, not the service's
}

// ---- short-URL configuration --------------------------------------------------

// The configuration as the service serves it: only to a user or to the
// application with a bearer token (the consumer key alone gets 401).
class ConfigurationService {
public:
    // Serves a bearer token and the configuration, each with the status set through answer.
    ConfigurationService() {
        service().addBearerToken("AAAA-bearer");
        service().route("POST", "/oauth2/token",
                        [this](const test::RecordedRequest&, httplib::Response& response) {
                            std::lock_guard lock(mutex_);
                            // The token body is sent even with a failing status; the facade is
                            // expected to go by the status.
                            response.status = tokenStatus_;
                            response.set_content(R"({"token_type":"bearer","access_token":"AAAA-bearer"})",
                                                 "application/json");
                        });
        service().route("GET", "/1.1/help/configuration.json",
                        [this](const test::RecordedRequest& request, httplib::Response& response) {
                            // A user request is OAuth-signed with an account token; an application
                            // request uses the bearer token. Anything else, such as a
                            // consumer-only signature, gets the recorded 401.
                            const bool user = request.auth == test::RecordedRequest::Auth::oauth &&
                                              request.oauthParameter("oauth_token").has_value();
                            const bool application = request.auth == test::RecordedRequest::Auth::bearer;
                            if (!user && !application) {
                                response.status = 401;
                                response.set_content(
                                    recorded("error_401_could_not_authenticate_32.issue-transcript.json"),
                                    "application/json");
                                return;
                            }
                            std::lock_guard lock(mutex_);
                            response.status = configurationStatus_;
                            response.set_content(configurationBody_, "application/json");
                        });
    }
    // The statuses of the next bearer-token and configuration answers, and the configuration.
    void answer(int token, int configuration, std::string body) {
        std::lock_guard lock(mutex_);
        tokenStatus_ = token;
        configurationStatus_ = configuration;
        configurationBody_ = std::move(body);
    }
    test::FakeService& service() { return fake_.service; }
    std::size_t count(const std::string& path) const { return fake_.count(path); }
    std::vector<test::RecordedRequest> configurationRequests() const {
        std::vector<test::RecordedRequest> found;
        for (const auto& request : fake_.service.requests()) {
            if (request.path == "/1.1/help/configuration.json") found.push_back(request);
        }
        return found;
    }

private:
    // Read on the server's threads; declared before the service, so that the
    // server has stopped before they go.
    std::mutex mutex_;
    int tokenStatus_ = 200;
    int configurationStatus_ = 200;
    std::string configurationBody_;
    // Declared last, so it is destroyed first and its server stops before the answer fields go.
    FacadeService fake_;
};

TEST(ShortURLConfiguration, IsRequestedForTheApplicationOrTheAccountUntilOneAnswerArrives) {
    ConfigurationService fake;
    std::vector<std::string> printed;
    ScopedStandardOutputSink output([&](std::string_view line) { printed.emplace_back(line); });
    // 23 is what both lengths read before any configuration has arrived.
    EXPECT_EQ(Twitter::shortURLLength(), 23);
    EXPECT_EQ(Twitter::shortURLLengthHTTPS(), 23);

    // Without an account, with the application's bearer token; a failure is printed.
    fake.answer(200, 500, "{}");
    {
        // Constructing the facade alone, without an account, sends the request with the bearer
        // token.
        Twitter first;
        ASSERT_TRUE(RunLoop::runUntil([&] { return !printed.empty(); }));
    }
    // A failed answer does not count as fetched and leaves the lengths as they were.
    EXPECT_FALSE(Twitter::configurationFetched());
    EXPECT_EQ(Twitter::shortURLLength(), 23);
    ASSERT_EQ(fake.configurationRequests().size(), 1u);
    EXPECT_EQ(fake.configurationRequests()[0].header("Authorization"), "Bearer AAAA-bearer");
    EXPECT_NE(printed[0].find("500"), std::string::npos) << printed[0];

    // No bearer token: the logon check asks again, signed with the account's token.
    // Numbers only, truncated toward zero; a string leaves the length alone.
    fake.answer(403, 200, R"({"short_url_length":24.9,"short_url_length_https":"30"})");
    {
        Twitter second;
        // The second printed line is the failed token request.
        ASSERT_TRUE(RunLoop::runUntil([&] { return printed.size() == 2; }));
        EXPECT_EQ(fake.configurationRequests().size(), 1u);
        fake.service().routeStatic("GET", "/1.1/account/settings.json", 200, "{}");
        std::optional<TwitterLogonResult> logon;
        // The logon check is what now asks for the configuration, signed with the account's token.
        second.logon(std::make_shared<TwitterAccount>("1234-alice", "alice-secret", "alice"),
                     [&](const TwitterLogonResult& result) { logon = result; });
        ASSERT_TRUE(RunLoop::runUntil([&] { return logon && Twitter::configurationFetched(); }));
        EXPECT_EQ(logon->kind(), TwitterLogonResult::Case::success);
    }
    EXPECT_EQ(Twitter::shortURLLength(), 24);
    EXPECT_EQ(Twitter::shortURLLengthHTTPS(), 23);
    ASSERT_EQ(fake.configurationRequests().size(), 2u);
    const auto signedForAlice = fake.configurationRequests()[1];
    EXPECT_TRUE(signedForAlice.authorized) << signedForAlice.authorizationProblem;
    EXPECT_EQ(signedForAlice.oauthParameter("oauth_token"), "1234-alice");

    // Once an answer has arrived, new facades and logons ask no more.
    {
        Twitter third;
        // A null completion is accepted; the test only waits for this logon's settings request.
        third.logon(std::make_shared<TwitterAccount>("1234-alice", "alice-secret", "alice"), nullptr);
        // The wait result is not asserted: the point is that afterwards no configuration request
        // was added.
        RunLoop::runUntil([&] { return fake.count("/1.1/account/settings.json") == 2; });
    }
    RunLoop::drain();
    EXPECT_EQ(fake.configurationRequests().size(), 2u);
    // Only the first two facades asked for a bearer token; the third asked nothing once an answer
    // had arrived.
    EXPECT_EQ(fake.count("/oauth2/token"), 2u);
    EXPECT_EQ(printed.size(), 2u);
}

// ---- stored accounts ----------------------------------------------------

TEST(StoredAccounts, SaveLoadRemoveKeepOrderAndNotify) {
    // Three accounts are saved in order and expected back in the same order.
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice"),
                           std::make_shared<TwitterAccount>("k2", "s2", "bob"),
                           std::make_shared<TwitterAccount>("k3", "s3", "carol")});
    EXPECT_EQ(screenNames(Twitter::loadAccounts()),
              (std::vector<std::string>{"alice:k1:s1", "bob:k2:s2", "carol:k3:s3"}));

    // The stored form is what the shell mirrors: dictionaries of three texts.
    const auto stored = UserDefaults::standard()->objectForKey("accounts");
    ASSERT_TRUE(stored && stored->array());
    ASSERT_EQ(stored->array()->size(), 3u);
    EXPECT_EQ(*stored->array()->at(1).dictionary(),
              (PropertyValue::Dictionary{{"screenName", "bob"}, {"key", "k2"}, {"secret", "s2"}}));

    NotificationLog removed(Twitter::accountsRemovedNotification);
    // Removal goes by screen name; an unknown name is ignored.
    Twitter::removeAccount({"bob", "nobody"});
    EXPECT_EQ(screenNames(Twitter::loadAccounts()), (std::vector<std::string>{"alice:k1:s1", "carol:k3:s3"}));
    // An empty list removes nothing, yet the two notifications counted below show that both calls
    // post.
    Twitter::removeAccount({});
    EXPECT_EQ(screenNames(Twitter::loadAccounts()), (std::vector<std::string>{"alice:k1:s1", "carol:k3:s3"}));
    ASSERT_EQ(removed.notifications().size(), 2u);
    // The removal notification carries no object.
    EXPECT_FALSE(removed.notifications()[0].object.has_value());

    // Accounts have identity: two loads give different objects.
    EXPECT_NE(Twitter::loadAccounts()[0], Twitter::loadAccounts()[0]);
}

TEST(StoredAccounts, MalformedEntriesAreSkipped) {
    using Dict = PropertyValue::Dictionary;
    // One good entry, one without a secret, one with a numeric key, a non-dictionary, and one with
    // an extra key.
    UserDefaults::standard()->set(
        "accounts", PropertyValue(PropertyValue::Array{
                        Dict{{"screenName", "alice"}, {"key", "k1"}, {"secret", "s1"}},
                        Dict{{"screenName", "nosecret"}, {"key", "k2"}},
                        Dict{{"screenName", "numberkey"}, {"key", 42}, {"secret", "s3"}},
                        PropertyValue("not a dictionary"),
                        Dict{{"screenName", "dave"}, {"key", "k4"}, {"secret", "s4"}, {"extra", true}}}));
    // Entries missing a text field or not dictionaries are skipped; extra keys are tolerated.
    EXPECT_EQ(screenNames(Twitter::loadAccounts()), (std::vector<std::string>{"alice:k1:s1", "dave:k4:s4"}));

    // A stored value that is not a list, and an absent one, both load as no accounts.
    UserDefaults::standard()->set("accounts", PropertyValue("not a list"));
    EXPECT_TRUE(Twitter::loadAccounts().empty());
    UserDefaults::standard()->removeObject("accounts");
    EXPECT_TRUE(Twitter::loadAccounts().empty());
}

// The instances of two sessions of the user share the stored accounts: what
// one stores or removes never undoes what the other did.
TEST(StoredAccounts, WhatTwoInstancesStoreAndRemoveIsAllKept) {
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice")});
    // Each peer is a separate process sharing the stored files, starting from the one saved
    // account.
    test::SharedFilesPeer a;  // both start with alice
    test::SharedFilesPeer b;
    EXPECT_EQ(a.ask("store carol"), "done");
    EXPECT_EQ(b.ask("store dave"), "done");
    // Each peer's store adds to what the other stored rather than overwriting it.
    EXPECT_EQ(b.ask("accounts"), "alice carol dave");
    EXPECT_EQ(b.ask("remove alice"), "done");
    EXPECT_EQ(a.ask("store erin"), "done");
    // A removal by one peer survives a later store by the other.
    EXPECT_EQ(a.ask("accounts"), "carol dave erin");

    // 2 × 50 accounts stored at once.
    EXPECT_EQ(test::atOnce({{&a, "repeat 50 store a#"}, {&b, "repeat 50 store b#"}}),
              (std::vector<std::string>{"done", "done"}));
    std::set<std::string> expected{"carol", "dave", "erin"};
    for (int i = 0; i < 50; ++i) {
        expected.insert("a" + std::to_string(i));
        expected.insert("b" + std::to_string(i));
    }
    // Re-reads the shared files so the peers' changes are seen here.
    UserDefaults::standard()->refresh();
    std::set<std::string> stored;
    for (const auto& account : Twitter::loadAccounts()) stored.insert(account->screenName);
    EXPECT_EQ(stored, expected);
    // Clears the stored accounts so later tests start from none.
    Twitter::saveAccounts({});
}

TEST(StoredAccounts, WhatAnotherInstanceChangesIsAnnouncedAsAChangeMadeHereIs) {
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice"),
                           std::make_shared<TwitterAccount>("k2", "s2", "bob")});
    // As the application shell passes the defaults' changes on.
    const ObserverToken passing = NotificationCenter::defaultCenter().addObserverForName(
        std::string(UserDefaults::didChangeNotification),
        [](const Notification& n) { Twitter::announceAccountsChangedElsewhere(n); });
    NotificationLog added(Twitter::accountsAddedNotification);
    NotificationLog removed(Twitter::accountsRemovedNotification);
    const auto addedNames = [&] {
        std::vector<std::string> names;
        for (const auto& n : added.notifications()) {
            // Added notifications carry the account as their object.
            const auto& account = std::any_cast<TwitterAccountPtr>(n.object);
            names.push_back(account->screenName + ":" + account->key);
        }
        return names;
    };

    // A change made here is announced once, by the facade.
    Twitter::removeAccount({"bob"});
    EXPECT_EQ(removed.notifications().size(), 1u);

    // The other instance stores carol, and alice again with a new token.
    test::SharedFilesPeer other;
    EXPECT_EQ(other.ask("store carol"), "done");
    // Storing an existing screen name replaces that entry; the peer's keys take the form name-key.
    EXPECT_EQ(other.ask("store alice"), "done");
    UserDefaults::standard()->refresh();
    EXPECT_EQ(addedNames(), (std::vector<std::string>{"carol:carol-key", "alice:alice-key"}));
    // Replacing an entry is announced as an addition only, never as a removal.
    EXPECT_EQ(removed.notifications().size(), 1u);

    // It removes carol; then changes another setting only.
    EXPECT_EQ(other.ask("remove carol"), "done");
    UserDefaults::standard()->refresh();
    EXPECT_EQ(removed.notifications().size(), 2u);
    // A change to another setting produces no account notifications.
    EXPECT_EQ(other.ask("set lastAccount alice"), "done");
    UserDefaults::standard()->refresh();
    EXPECT_EQ(removed.notifications().size(), 2u);
    EXPECT_EQ(added.notifications().size(), 2u);
    EXPECT_EQ(screenNames(Twitter::loadAccounts()),
              (std::vector<std::string>{"alice:alice-key:alice-secret"}));

    // Removed so the forwarding does not reach later tests.
    NotificationCenter::defaultCenter().removeObserver(passing);
    Twitter::saveAccounts({});
}

// ---- adding an account through the browser ----------------------------------

struct BrowserLogon {
    // The "browser" comes back through the application's URL scheme with callbackQuery.
    explicit BrowserLogon(
        std::string accessTokenBody,
        std::string callbackQuery = "?oauth_token=request-token&oauth_verifier=verifier-1") {
        // The access-token request is signed with the request token and its secret.
        fake.service.addToken("request-token", "request-secret");
        // The request-token answer confirms the callback, as the OAuth flow expects.
        fake.service.routeStatic("POST", "/oauth/request_token", 200,
                                 "oauth_token=request-token&oauth_token_secret=request-secret"
                                 "&oauth_callback_confirmed=true",
                                 "application/x-www-form-urlencoded");
        fake.service.routeStatic("POST", "/oauth/access_token", 200, std::move(accessTokenBody),
                                 "application/x-www-form-urlencoded");
        // Stands in for the browser: records the URL and later returns through the URL scheme with
        // callbackQuery.
        Chirp::setBrowserOpener([this, callbackQuery = std::move(callbackQuery)](const std::string& url) {
            opened.push_back(url);
            // Posted to the main queue so the callback arrives after the opening call has
            // returned.
            DispatchQueue::main()->async(
                [callbackQuery] { Chirp::handleOpenURL(std::string(Twitter::callbackURL) + callbackQuery); });
        });
    }
    // Cleared so later tests do not reuse a browser that captures this object.
    ~BrowserLogon() { Chirp::setBrowserOpener(nullptr); }

    FacadeService fake;
    std::vector<std::string> opened;
};

TEST(AddAccount, StoresTheNewAccountLastAndReplacesItsOldEntry) {
    // The access token names the screen name of an already stored account, with a new key and
    // secret.
    BrowserLogon logon("oauth_token=5678-alice&oauth_token_secret=new-secret&user_id=5678&screen_name=alice");
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("old", "old-secret", "alice"),
                           std::make_shared<TwitterAccount>("k2", "s2", "bob")});
    NotificationLog added(Twitter::accountsAddedNotification);
    std::vector<TwitterAccountPtr> completed;
    // Inside the completion the test checks that the account was already stored last and
    // announced.
    Twitter::addAccount([&](const Expected<TwitterAccountPtr, RequestError>& result) {
        ASSERT_TRUE(result.hasValue());
        // Stored and announced before the caller hears of it.
        EXPECT_EQ(Twitter::loadAccounts().back()->key, (*result)->key);
        EXPECT_EQ(added.notifications().size(), 1u);
        completed.push_back(*result);
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return !completed.empty(); }));
    RunLoop::drain();

    // The old entry for the same screen name is gone and the new one is appended after the other
    // account.
    EXPECT_EQ(screenNames(Twitter::loadAccounts()),
              (std::vector<std::string>{"bob:k2:s2", "alice:5678-alice:new-secret"}));
    ASSERT_EQ(added.notifications().size(), 1u);
    const auto account = std::any_cast<TwitterAccountPtr>(added.notifications()[0].object);
    EXPECT_EQ(account->screenName, "alice");
    EXPECT_EQ(account->key, "5678-alice");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], account);
    ASSERT_EQ(logon.opened.size(), 1u);
    // The browser was sent to the authorize page with the request token.
    EXPECT_EQ(logon.opened[0], logon.fake.service.root() + "/oauth/authorize?oauth_token=request-token");
    const auto request = logon.fake.service.requests();
    const auto accessRequest = std::find_if(request.begin(), request.end(),
                                            [](const auto& r) { return r.path == "/oauth/access_token"; });
    ASSERT_NE(accessRequest, request.end());
    EXPECT_TRUE(accessRequest->authorized) << accessRequest->authorizationProblem;
    // The verifier from the callback is sent with the access-token request, signed with the
    // request token.
    EXPECT_EQ(accessRequest->oauthParameter("oauth_verifier"), "verifier-1");
}

TEST(AddAccount, AFailedLogonStoresAndPostsNothing) {
    struct Case {
        const char* name;
        std::string callbackQuery;
        std::size_t accessTokenRequests;
    };
    const Case cases[] = {
        // The access token names no screen name.
        {"no screen name", "?oauth_token=request-token&oauth_verifier=verifier-1", 1},
        // The user refused on the service's page.
        {"refused", "?denied=request-token", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The access-token body has no screen_name in either case.
        BrowserLogon logon("oauth_token=5678-x&oauth_token_secret=new-secret&user_id=5678", c.callbackQuery);
        std::vector<std::string> printed;
        ScopedStandardOutputSink output([&](std::string_view line) { printed.emplace_back(line); });
        Twitter::saveAccounts({std::make_shared<TwitterAccount>("k2", "s2", "bob")});
        NotificationLog added(Twitter::accountsAddedNotification);
        std::vector<std::string> failures;
        Twitter::addAccount([&](const Expected<TwitterAccountPtr, RequestError>& result) {
            ASSERT_FALSE(result.hasValue());
            failures.push_back(describe(result.error()));
        });
        // Waits on the printed failure, then drains so a late completion would be caught.
        ASSERT_TRUE(RunLoop::runUntil([&] { return !printed.empty(); }));
        RunLoop::drain();
        // The caller hears of it too, once.
        EXPECT_EQ(failures,
                  std::vector<std::string>{"[badOAuthResponse] - Bad OAuth response received from server"});
        EXPECT_TRUE(added.notifications().empty());
        EXPECT_EQ(screenNames(Twitter::loadAccounts()), std::vector<std::string>{"bob:k2:s2"});
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_NE(printed[0].find("Bad OAuth response received from server"), std::string::npos)
            << printed[0];
        EXPECT_EQ(logon.fake.count("/oauth/access_token"), c.accessTokenRequests);
    }
}

TEST(AddAccount, ACancelledLogonStoresNothingWhenTheBrowserAnswersLate) {
    BrowserLogon logon("oauth_token=5678-alice&oauth_token_secret=new-secret&user_id=5678&screen_name=alice");
    // This browser keeps the page open: nothing comes back until the test says so.
    Chirp::setBrowserOpener([&](const std::string& url) { logon.opened.push_back(url); });
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k2", "s2", "bob")});
    NotificationLog added(Twitter::accountsAddedNotification);
    int completions = 0;
    const auto pending = Twitter::addAccount([&](const auto&) { ++completions; });
    ASSERT_TRUE(RunLoop::runUntil([&] { return !logon.opened.empty(); }));
    // Cancelled once the browser has been opened, before any callback.
    pending->cancel();

    // The late callback arrives after the cancel and is expected to be ignored.
    Chirp::handleOpenURL(std::string(Twitter::callbackURL) +
                         "?oauth_token=request-token&oauth_verifier=verifier-1");
    // Drains until a pass runs nothing, so chained asynchronous work also finishes.
    while (RunLoop::drain() > 0) {
    }
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(added.notifications().empty());
    EXPECT_EQ(screenNames(Twitter::loadAccounts()), std::vector<std::string>{"bob:k2:s2"});
    // No access token was requested, so nothing could have been stored.
    EXPECT_EQ(logon.fake.count("/oauth/access_token"), 0u);
}

// ---- avatars --------------------------------------------------------------

class FakeImage : public Image {
public:
    explicit FakeImage(std::string name) : name(std::move(name)) {}
    std::string name;
};

class FakeImageLoader : public ImageLoading {
public:
    explicit FakeImageLoader(bool hasImage) : hasImage_(hasImage) {}

    // Records each call under the mutex, since loads are expected off the main thread, then
    // answers on the main queue with an image or null.
    void loadImage(const std::string& url, double cornerRadius, Completion completion) override {
        {
            std::lock_guard lock(mutex_);
            urls.push_back(url);
            radii.push_back(cornerRadius);
            // Sticks once any call has been seen on the main thread.
            calledOnMain = calledOnMain || isMainThread();
        }
        ImagePtr image = hasImage_ ? std::make_shared<FakeImage>("avatar") : nullptr;
        DispatchQueue::main()->async([completion, image, url] { completion(image, url); });
    }
    // Builds the named image that the facade uses as its placeholder.
    ImagePtr namedImage(std::string_view name) override {
        return std::make_shared<FakeImage>(std::string(name));
    }

    // Public so the test can lock it while reading the recorded calls.
    std::mutex mutex_;
    std::vector<std::string> urls;
    std::vector<double> radii;
    bool calledOnMain = false;

private:
    bool hasImage_;
};

TEST(ProfileImage, LoadsTheAvatarOffTheMainThreadAndFallsBackToThePlaceholder) {
    // Runs once with an avatar and once without, to reach the placeholder.
    for (const bool hasImage : {true, false}) {
        auto loader = std::make_shared<FakeImageLoader>(hasImage);
        Twitter::setImageLoader(loader);
        ImagePtr delivered;
        bool done = false;
        bool onMain = false;
        // The size and corner radius are passed through to the loader.
        Twitter::profileImage(std::make_shared<TwitterAccount>("k", "s", "alice"), "bigger", 4.5,
                              [&](ImagePtr image) {
                                  onMain = isMainThread();
                                  delivered = std::move(image);
                                  done = true;
                              });
        ASSERT_TRUE(RunLoop::runUntil([&] { return done; }));
        EXPECT_TRUE(onMain);
        std::lock_guard lock(loader->mutex_);
        // The URL is built from the screen name and the size.
        EXPECT_EQ(loader->urls,
                  std::vector<std::string>{"https://twitter.com/alice/profile_image?size=bigger"});
        EXPECT_EQ(loader->radii, std::vector<double>{4.5});
        EXPECT_FALSE(loader->calledOnMain);
        const auto* image = dynamic_cast<const FakeImage*>(delivered.get());
        ASSERT_NE(image, nullptr);
        // Without an image the facade delivers the named placeholder.
        EXPECT_EQ(image->name, hasImage ? "avatar" : "bt-user-ok");
    }
    Twitter::setImageLoader(nullptr);
}

TEST(CancelUploads, EndTheRunningUploadAndOtherwiseDoNothing) {
    ScopedStandardOutputSink quiet([](std::string_view) {});
    test::MediaUploadScript script;
    // The upload script holds segment 1, so the upload waits mid-way until released.
    script.holdSegment = 1;
    std::atomic<bool> held{false};
    script.onHold = [&held] { held = true; };
    test::UploadHarness harness(script);
    Twitter twitter;
    // With no uploader set, cancelling does nothing.
    twitter.cancelUploads();  // no uploader yet
    twitter.setTwitterUploader(harness.uploader());
    // Three chunks give three segments; only the first two are expected to be sent.
    harness.start(test::writeMovie(3 * test::chunk), "cancelled");
    ASSERT_TRUE(RunLoop::runUntil([&] { return held.load(); }));
    EXPECT_EQ(harness.recorder().completions(), 0);

    // Cancels while segment 1 is held.
    twitter.cancelUploads();
    ASSERT_TRUE(harness.runToCompletion());
    // Releases the held backend only after the cancelled result has come back.
    harness.fake().backend().release();
    const auto result = harness.recorder().result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isCancelled()) << result->description();
    // The uploader's completion is expected off the main thread.
    EXPECT_FALSE(harness.recorder().completedOnMainThread());

    // The upload has ended: nothing more happens, and nothing more is sent.
    twitter.cancelUploads();
    harness.settle();
    EXPECT_EQ(harness.recorder().completions(), 1);
    // No third APPEND and nothing after it was sent once the upload was cancelled.
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "APPEND 1"}));
}

}  // namespace
}  // namespace qf
