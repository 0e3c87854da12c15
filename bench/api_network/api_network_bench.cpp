// Chirp::jsonRequest GETs against the loopback fake service, compared with a
// plain libcurl easy-handle loop sending the same GETs (same URL, same kind
// of signed header) in the same binary; and the cost of one OAuth header.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "api/core/chirp.h"
#include "api/core/oauth_client.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_home.h"

namespace {

constexpr const char* consumerKey = "xvz1evFS4wEEPTGEFPHBog";
constexpr const char* consumerSecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw";
constexpr const char* token = "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb";
constexpr const char* tokenSecret = "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE";
const std::string answer =
    R"json({"screen_name":"alice","time_zone":{"name":"Pacific Time (US & Canada)","utc_offset":-28800},)json"
    R"json("protected":false,"geo_enabled":true,"language":"en","sleep_time":{"enabled":false}})json";

qf::test::FakeService& service() {
    static const std::unique_ptr<qf::test::FakeService> instance = [] {
        auto fake = std::make_unique<qf::test::FakeService>();  // lives for the whole run
        fake->addConsumer(consumerKey, consumerSecret);
        fake->addToken(token, tokenSecret);
        fake->routeStatic("GET", "/1.1/account/settings.json", 200, answer);
        // The same answer under a content type the server does not compress.
        fake->routeStatic("GET", "/1.1/account/plain.json", 200, answer, "application/octet-stream");
        ::setenv("QUILLFRAME_SERVICE_URL", fake->root().c_str(), 1);
        return fake;
    }();
    return *instance;
}

// Argument 0: the compressed answer (the server brotli-compresses JSON for
// clients that accept it, as both do); 1: an answer sent as it is.
const char* pathFor(const benchmark::State& state) {
    return state.range(0) == 0 ? "account/settings.json" : "account/plain.json";
}

void BM_ChirpJsonRequestGET(benchmark::State& state) {
    service();
    const std::string path = pathFor(state);
    auto chirp = std::make_shared<qf::Chirp>(consumerKey, consumerSecret, token, tokenSecret);
    std::int64_t failures = 0;
    for (auto _ : state) {
        bool done = false;
        chirp->jsonRequest(
            path, qf::TwitterURL::api, qf::HTTPMethodType::GET, {{"include_entities", true}}, nullptr,
            nullptr,
            [&](const qf::JSON& json, const qf::HTTPURLResponse&) {
                benchmark::DoNotOptimize(json);
                done = true;
            },
            [&](const qf::RequestError&) {
                ++failures;
                done = true;
            });
        qf::RunLoop::runUntil([&] { return done; });
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetItemsProcessed(state.iterations());
}

// The same GETs with several requests in flight at once, as an application
// with an asynchronous client sends them (the libcurl loop above cannot).
void BM_ChirpJsonRequestGETInFlight(benchmark::State& state) {
    service();
    const auto inFlight = static_cast<int>(state.range(0));
    auto chirp = std::make_shared<qf::Chirp>(consumerKey, consumerSecret, token, tokenSecret);
    std::int64_t failures = 0;
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < inFlight; ++i) {
            chirp->jsonRequest(
                "account/plain.json", qf::TwitterURL::api, qf::HTTPMethodType::GET,
                {{"include_entities", true}}, nullptr, nullptr,
                [&](const qf::JSON&, const qf::HTTPURLResponse&) { ++done; },
                [&](const qf::RequestError&) {
                    ++failures;
                    ++done;
                });
        }
        qf::RunLoop::runUntil([&] { return done == inFlight; });
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetItemsProcessed(state.iterations() * inFlight);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void BM_PlainCurlEasyGET(benchmark::State& state) {
    service();
    const std::string resource = service().root() + "/1.1/" + pathFor(state);
    const std::string url = resource + "?include_entities=true";
    qf::OAuthClient signer(consumerKey, consumerSecret, token, tokenSecret);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    // As the URL session does: offer every encoding curl can decode, so that
    // the server does the same work for both clients.
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    std::int64_t failures = 0;
    for (auto _ : state) {
        // The same work per request on the client side: a fresh signed header.
        std::string header =
            "Authorization: " + signer.authorizationHeader(qf::HTTPMethodType::GET, resource,
                                                           {{"include_entities", true}}, false);
        std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, header.c_str()));
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
        body.clear();
        long status = 0;
        if (curl_easy_perform(easy.get()) != CURLE_OK) ++failures;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) ++failures;
        benchmark::DoNotOptimize(body);
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetItemsProcessed(state.iterations());
}

void BM_OAuthHeaderSixParameters(benchmark::State& state) {
    qf::OAuthClient client(consumerKey, consumerSecret, token, tokenSecret);
    const qf::Parameters parameters{
        {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
        {"include_entities", true},
        {"in_reply_to_status_id", std::int64_t{240859602684612608}},
        {"lat", 37.7821120598956},
        {"long", -122.400612831116},
        {"display_coordinates", false},
    };
    const std::string url = "https://api.twitter.com/1.1/statuses/update.json";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            client.authorizationHeader(qf::HTTPMethodType::POST, url, parameters, false));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ChirpJsonRequestGET)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChirpJsonRequestGETInFlight)->Arg(4)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainCurlEasyGET)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OAuthHeaderSixParameters);

}  // namespace
