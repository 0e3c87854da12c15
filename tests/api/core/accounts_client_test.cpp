// The system-account client: what it hands the social-request layer (a
// recording provider), the OAuth provider against the fake service, and
// requests without an account.

#include <gtest/gtest.h>

#include "api/core/accounts_client.h"
#include "api/core/chirp.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"

namespace qf {
namespace {

using test::Outcome;

// Records every call of the social-request layer and prepares a plain request
// to a fixed URL.
struct RecordingProvider : SocialRequestProvider {
    // What one request reached the provider with: the creation arguments plus the account and file
    // parts set on it afterwards.
    struct Call {
        SocialRequestMethod method;
        std::string url;
        std::map<std::string, std::string> parameters;
        std::shared_ptr<SystemAccount> account;
        // Each file part as data, name, MIME type and filename, in addMultipartData's argument
        // order.
        std::vector<std::tuple<Bytes, std::string, std::string, std::string>> parts;
    };
    struct Request : SocialRequest {
        Request(RecordingProvider& owner, Call call) : owner(owner), call(std::move(call)) {}
        void setAccount(std::shared_ptr<SystemAccount> account) override {
            call.account = std::move(account);
        }
        void addMultipartData(Bytes data, std::string name, std::string type, std::string filename) override {
            call.parts.emplace_back(std::move(data), std::move(name), std::move(type), std::move(filename));
        }
        // Records the call as it stands when the client asks for the URL request, so calls lists
        // only requests that got this far; an empty target makes preparation fail.
        std::optional<URLRequest> preparedURLRequest() override {
            owner.calls.push_back(call);
            if (owner.target.empty()) return std::nullopt;
            URLRequest request(owner.target, call.method == SocialRequestMethod::GET ? "GET" : "POST");
            // setValue takes the value, then the header name; the fake service should see this
            // header on every request that went out.
            request.setValue("prepared", "X-Prepared");
            return request;
        }
        RecordingProvider& owner;
        Call call;
    };
    std::unique_ptr<SocialRequest> requestForServiceType(
        std::string_view serviceType, SocialRequestMethod method, const std::string& url,
        const std::map<std::string, std::string>& parameters) override {
        // The client must always ask for the Twitter service type.
        EXPECT_EQ(serviceType, socialServiceTypeTwitter);
        return std::make_unique<Request>(*this, Call{method, url, parameters, nullptr, {}});
    }
    // Address the prepared requests go to; left empty, every preparation fails.
    std::string target;
    std::vector<Call> calls;
};

auto account() {
    return std::make_shared<SystemAccount>(
        SystemAccount{"alice", "consumer", "consumer-secret", "7-token", "token-secret"});
}

TEST(AccountsClient, HandsTextParametersAndOneFilePartToTheProvider) {
    test::FakeService service;
    // The prepared request carries no OAuth signature, so the fake service has to accept
    // unauthorized requests.
    service.setRequireAuthorization(false);
    service.routeStatic("POST", "/prepared", 200, "{}");
    service.routeStatic("GET", "/prepared", 200, "{}");
    test::ScopedServiceURL serviceURL(service.root());
    auto provider = std::make_shared<RecordingProvider>();
    provider->target = service.root() + "/prepared";
    auto systemAccount = account();
    auto chirp = std::make_shared<Chirp>(systemAccount, provider);
    // Before any request the credential holds the system account but no access token.
    EXPECT_EQ(chirp->client()->credential()->account, systemAccount);
    EXPECT_FALSE(chirp->client()->credential()->accessToken);

    // "media" holds bytes and is named by ChirpDataParameterKey, so it becomes the one file part;
    // the number and the bool become text parameters, and the key itself is dropped.
    const Parameters upload{
        {"media", Bytes{1, 2}}, {"ChirpDataParameterKey", "media"}, {"n", 5}, {"b", true}};
    Outcome post, notData, get;
    chirp->jsonRequest("media/upload.json", TwitterURL::upload, HTTPMethodType::POST, upload, nullptr,
                       nullptr, post.jsonSuccess(), post.failure());
    // Here the named parameter holds text, so no file part is made, and the text, the key and the
    // filename key are all dropped, leaving only d.
    chirp->jsonRequest("x.json", TwitterURL::api, HTTPMethodType::POST,
                       {{"ChirpDataParameterKey", "media"},
                        {"media", "not data"},
                        {"ChirpDataParameterFilename", "f.bin"},
                        {"d", 2.5}},
                       nullptr, nullptr, notData.jsonSuccess(), notData.failure());
    // On GET the key marks no file and stays an ordinary parameter.
    auto request = chirp->jsonRequest("y.json", TwitterURL::api, HTTPMethodType::GET,
                                      {{"ChirpDataParameterKey", "kept on GET"}}, nullptr, nullptr,
                                      get.jsonSuccess(), get.failure());
    EXPECT_EQ(request->parameters.size(), 1u);
    ASSERT_TRUE(RunLoop::runUntil([&] { return post.finished() && notData.finished() && get.finished(); }));
    EXPECT_EQ(post.successes + notData.successes + get.successes, 3);

    ASSERT_EQ(provider->calls.size(), 3u);
    const auto& first = provider->calls[0];
    EXPECT_EQ(first.method, SocialRequestMethod::POST);
    EXPECT_EQ(first.url, service.root() + "/1.1/media/upload.json");
    EXPECT_EQ(first.parameters, (std::map<std::string, std::string>{{"b", "true"}, {"n", "5"}}));
    EXPECT_EQ(first.account, systemAccount);
    ASSERT_EQ(first.parts.size(), 1u);
    // The part gets the octet-stream type and the filename media.jpg, since no filename key was
    // given.
    EXPECT_EQ(first.parts[0],
              std::make_tuple(Bytes{1, 2}, std::string("media"), std::string("application/octet-stream"),
                              std::string("media.jpg")));
    const auto& second = provider->calls[1];
    EXPECT_EQ(second.parameters, (std::map<std::string, std::string>{{"d", "2.5"}}));
    EXPECT_TRUE(second.parts.empty());
    const auto& third = provider->calls[2];
    EXPECT_EQ(third.method, SocialRequestMethod::GET);
    EXPECT_EQ(third.parameters,
              (std::map<std::string, std::string>{{"ChirpDataParameterKey", "kept on GET"}}));
    // The prepared request went out unchanged.
    for (const auto& r : service.requests()) EXPECT_EQ(r.header("X-Prepared"), "prepared");
}

// No service is running: each of the three failures comes before any request is sent.
TEST(AccountsClient, WithoutAccountOrPreparedRequestItFailsLater) {
    auto provider = std::make_shared<RecordingProvider>();
    auto noAccount = std::make_shared<Chirp>(std::shared_ptr<SystemAccount>{}, provider);
    auto unprepared = std::make_shared<Chirp>(account(), provider);  // provider->target empty
    Outcome a, b, c;
    noAccount->jsonRequest("x.json", TwitterURL::api, HTTPMethodType::GET, {}, nullptr, nullptr,
                           a.jsonSuccess(), a.failure());
    unprepared->jsonRequest("x.json", TwitterURL::api, HTTPMethodType::POST, {}, nullptr, nullptr,
                            b.jsonSuccess(), b.failure());
    unprepared->jsonRequest("https://elsewhere/x", TwitterURL::api, HTTPMethodType::GET, {}, nullptr, nullptr,
                            c.jsonSuccess(), c.failure());
    // Failures are delivered later, not from within jsonRequest itself.
    EXPECT_FALSE(a.finished() || b.finished() || c.finished());
    ASSERT_TRUE(RunLoop::runUntil([&] { return a.finished() && b.finished() && c.finished(); }));
    // Without an account the client reports userAuthenticationRequired; the unprepared request and
    // the absolute URL on the api base both give badURL, the latter before the provider is asked.
    EXPECT_EQ(a.urlErrorCode(), AccountsClient::userAuthenticationRequired);
    EXPECT_EQ(b.urlErrorCode(), URLError::badURL);
    EXPECT_EQ(c.urlErrorCode(), URLError::badURL);
    EXPECT_EQ(provider->calls.size(), 1u);  // only the request with an account and a URL got that far
}

TEST(AccountsClient, OAuthProviderSignsForTheLocalAccount) {
    test::FakeService service;
    service.addConsumer("consumer", "consumer-secret");
    service.addToken("7-token", "token-secret");
    service.routeStatic("GET", "/1.1/account/settings.json", 200, "{\"screen_name\":\"alice\"}");
    service.routeStatic("POST", "/1.1/statuses/update.json", 200, "{}");
    service.routeStatic("POST", "/1.1/media/upload.json", 200, "{}");
    test::ScopedServiceURL serviceURL(service.root());
    // Without a provider argument the client signs with OAuth itself, so the service checks every
    // signature against the consumer and token registered above.
    auto chirp = std::make_shared<Chirp>(account());  // the OAuth provider by default
    Outcome get, form, multipart;
    chirp->getAccountSettings([&](const JSON&) { ++get.successes; }, get.failure());
    // Brackets, a plus sign and non-ASCII UTF-8 bytes have to be encoded alike for the body and
    // the signature, or the fake service rejects the request.
    chirp->jsonRequest("statuses/update.json", TwitterURL::api, HTTPMethodType::POST,
                       {{"status", "[hi] + \xE2\x98\x83"}}, nullptr, nullptr, form.jsonSuccess(),
                       form.failure());
    // A multipart body with a text part; its signature must still verify and carry the account's
    // token.
    chirp->jsonRequest("media/upload.json", TwitterURL::api, HTTPMethodType::POST,
                       {{"media", Bytes{9}}, {"ChirpDataParameterKey", "media"}, {"command", "APPEND"}},
                       nullptr, nullptr, multipart.jsonSuccess(), multipart.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return get.finished() && form.finished() && multipart.finished(); }));
    EXPECT_EQ(get.successes + form.successes + multipart.successes, 3);
    for (const auto& r : service.requests()) {
        EXPECT_TRUE(r.authorized) << r.target << ": " << r.authorizationProblem;
        EXPECT_EQ(r.oauthParameter("oauth_token"), "7-token");
    }
}

}  // namespace
}  // namespace qf
