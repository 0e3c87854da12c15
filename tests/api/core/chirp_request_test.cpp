// The request convention (Chirp::jsonRequest) and the OAuth transport against
// the loopback fake service, which checks every signature; the stream splitter.

#include <gtest/gtest.h>

#include <thread>

#include "api/core/chirp.h"
#include "api/core/oauth_client.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/test_pki.h"

namespace qf {
namespace {

using test::Outcome;

// The key and secrets hold '+', '/' and '&', so signing must percent-encode them. The fake
// verifies every signature and rejects a wrong one.
constexpr const char* consumerKey = "ck+key";
constexpr const char* consumerSecret = "cs/secret";
constexpr const char* token = "42-token";
constexpr const char* tokenSecret = "ts&secret";

class ChirpTest : public ::testing::Test {
protected:
    // Registers the same consumer and token pairs that signedChirp uses, so its requests pass the
    // fake's signature check.
    ChirpTest() : serviceURL(service.root()) {
        service.addConsumer(consumerKey, consumerSecret);
        service.addToken(token, tokenSecret);
    }

    std::shared_ptr<Chirp> signedChirp() {
        return std::make_shared<Chirp>(consumerKey, consumerSecret, token, tokenSecret);
    }

    test::FakeService service;
    test::ScopedServiceURL serviceURL;
};

// Each case must end in exactly one callback, never delivered synchronously and always on the main
// thread.
TEST_F(ChirpTest, SuccessAndFailureClassesOnTheMainQueue) {
    struct Case {
        std::string path;
        HTTPMethodType method;
        int status;
        std::string body;
        bool success;
        // kind is read only for success cases.
        JSON::Kind kind = JSON::Kind::invalid;
    };
    // Only an object or array body with status 200 counts as success. An empty body, non-JSON, two
    // concatenated documents, a bare string and invalid UTF-8 all give jsonParseError. The 404
    // gives urlResponseError with the code taken from the errors entry.
    const Case cases[] = {
        {"/1.1/a.json", HTTPMethodType::GET, 200, R"({"screen_name":"a"})", true, JSON::Kind::object},
        {"/1.1/b.json", HTTPMethodType::GET, 200, "[]", true, JSON::Kind::array},
        {"/1.1/c.json", HTTPMethodType::POST, 200, "", false},
        {"/1.1/d.json", HTTPMethodType::PUT, 200, "not json", false},
        {"/1.1/e.json", HTTPMethodType::DELETE, 200, "{\"a\":1}{\"b\":2}", false},
        {"/1.1/f.json", HTTPMethodType::GET, 200, "\"bare string\"", false},
        {"/1.1/g.json", HTTPMethodType::GET, 200, "{\"bad\":\"\xC3\x28\"}", false},
        {"/1.1/h.json", HTTPMethodType::GET, 404, R"({"errors":[{"code":34,"message":"x"}]})", false},
    };
    auto chirp = signedChirp();
    std::vector<Outcome> outcomes(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // PUT and DELETE travel through the transport's post.
        const char* wireMethod = c.method == HTTPMethodType::GET ? "GET" : "POST";
        service.routeStatic(wireMethod, c.path, c.status, c.body);
        // substr(5) strips "/1.1/", leaving a path relative to the API base. For example,
        // "/1.1/a.json" becomes "a.json".
        chirp->jsonRequest(c.path.substr(5), TwitterURL::api, c.method, Parameters{{"i", std::int64_t(i)}},
                           nullptr, nullptr, outcomes[i].jsonSuccess(), outcomes[i].failure());
        // Never delivered synchronously.
        EXPECT_FALSE(outcomes[i].finished());
    }
    ASSERT_TRUE(RunLoop::runUntil([&] {
        for (const auto& o : outcomes) {
            if (!o.finished()) return false;
        }
        return true;
    }));
    // Draining after every case finished lets any second delivery run, and the count check below
    // would then catch it.
    RunLoop::drain();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(o.successes + o.failures, 1);
        EXPECT_FALSE(o.offMainThread);
        if (c.success) {
            ASSERT_EQ(o.successes, 1);
            EXPECT_EQ(o.json->kind(), c.kind);
            EXPECT_EQ(o.response->statusCode, c.status);
        } else if (c.status >= 400) {
            const auto* payload = o.chirpError().kind.urlResponseErrorPayload();
            ASSERT_NE(payload, nullptr);
            EXPECT_EQ(payload->status, 404);
            EXPECT_EQ(payload->errorCode, 34);
            EXPECT_EQ(o.chirpError().message, "HTTP Status 404: Not Found, Response: " + c.body);
        } else {
            EXPECT_EQ(o.chirpError().kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
        }
    }
    // Failing cases were still signed correctly: every recorded request passed the fake's check.
    for (const auto& request : service.requests()) {
        EXPECT_TRUE(request.authorized) << request.target << ": " << request.authorizationProblem;
    }
}

TEST_F(ChirpTest, TheTwoApplicationCallsAndTheirPaths) {
    service.routeStatic("GET", "/1.1/help/configuration.json", 200,
                        R"({"short_url_length":23,"short_url_length_https":24})");
    service.routeStatic("GET", "/1.1/account/settings.json", 200, R"({"screen_name":"alice"})");
    auto chirp = signedChirp();
    std::optional<JSON> configuration;
    std::optional<JSON> settings;
    chirp->getHelpConfiguration([&](const JSON& json) { configuration = json; }, nullptr);
    chirp->getAccountSettings([&](const JSON& json) { settings = json; }, nullptr);
    // Absent callbacks are fine.
    chirp->getAccountSettings(nullptr, nullptr);
    // The call with null callbacks still reaches the service, so the wait also counts requests
    // instead of only the two results.
    ASSERT_TRUE(RunLoop::runUntil([&] { return configuration && settings && service.requestCount() == 3; }));
    EXPECT_EQ((*configuration)["short_url_length_https"].integer(), 24);
    EXPECT_EQ((*settings)["screen_name"].string(), "alice");
    for (const auto& request : service.requests()) {
        EXPECT_TRUE(request.authorized) << request.authorizationProblem;
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.oauthParameter("oauth_token"), token);
    }

    // A rejected signature is the service's 401, reported as urlResponseError.
    auto wrong = std::make_shared<Chirp>(consumerKey, "wrong secret", token, tokenSecret);
    Outcome rejected;
    wrong->getAccountSettings([&](const JSON&) { ++rejected.successes; }, rejected.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return rejected.finished(); }));
    EXPECT_EQ(rejected.chirpError().kind.urlResponseErrorPayload()->status, 401);
    // The fake answers a signature it cannot verify with status 401 and error code 32.
    EXPECT_EQ(rejected.chirpError().kind.urlResponseErrorPayload()->errorCode, 32);
}

TEST_F(ChirpTest, OAuthTransportSendsWhatItSigned) {
    // A handler route answers the uploads and records their multipart parts.
    service.route("POST", "/1.1/media/upload.json",
                  [](const test::RecordedRequest&, httplib::Response& response) {
                      response.set_content("{}", "application/json");
                  });
    service.routeStatic("GET", "/1.1/search/tweets.json", 200, "{}");
    service.routeStatic("POST", "/1.1/statuses/update.json", 200, "{}");
    auto chirp = signedChirp();
    Outcome a, b, c, d, e;
    // Holds a NUL and a 0xFF byte, so the part must keep raw bytes, as the five-byte comparison
    // below checks.
    const Bytes media{'G', 'I', 'F', 0, 0xFF};
    // Data under the named entry, default file name.
    chirp->jsonRequest("media/upload.json", TwitterURL::api, HTTPMethodType::POST,
                       Parameters{{"media[]", media}, {"ChirpDataParameterKey", "media[]"}, {"note", "x y"}},
                       nullptr, nullptr, a.jsonSuccess(), a.failure());
    // A given file name.
    chirp->jsonRequest(
        "media/upload.json", TwitterURL::api, HTTPMethodType::POST,
        Parameters{
            {"media", media}, {"ChirpDataParameterKey", "media"}, {"ChirpDataParameterFilename", "clip.mp4"}},
        nullptr, nullptr, b.jsonSuccess(), b.failure());
    // The marker names nothing: an ordinary form POST without either marker.
    chirp->jsonRequest("statuses/update.json", TwitterURL::api, HTTPMethodType::POST,
                       Parameters{{"status", "[x] + y ~ *"}, {"ChirpDataParameterKey", "missing"}}, nullptr,
                       nullptr, c.jsonSuccess(), c.failure());
    // The marker is not text: it is an ordinary parameter.
    chirp->jsonRequest("statuses/update.json", TwitterURL::api, HTTPMethodType::POST,
                       Parameters{{"ChirpDataParameterKey", std::int64_t{7}}, {"a[]", "b"}}, nullptr, nullptr,
                       d.jsonSuccess(), d.failure());
    // A GET with brackets, non-ASCII text and names that prefix each other.
    chirp->jsonRequest("search/tweets.json", TwitterURL::api, HTTPMethodType::GET,
                       Parameters{{"q", "caf\xC3\xA9 [1]"}, {"q2", "*"}, {"count", 5}}, nullptr, nullptr,
                       e.jsonSuccess(), e.failure());
    ASSERT_TRUE(RunLoop::runUntil(
        [&] { return a.finished() && b.finished() && c.finished() && d.finished() && e.finished(); }));
    for (const Outcome* o : {&a, &b, &c, &d, &e}) EXPECT_EQ(o->successes, 1);

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) EXPECT_TRUE(r.authorized) << r.target << ": " << r.authorizationProblem;
    // Finds the first recorded request that matches, because the five requests may arrive in any
    // order. If none matches it records a failure and returns an empty record.
    auto byBody = [&](auto predicate) {
        for (const auto& r : requests) {
            if (predicate(r)) return r;
        }
        ADD_FAILURE();
        return test::RecordedRequest{};
    };
    auto first = byBody([](const auto& r) { return r.part("media[]") != nullptr; });
    // With no ChirpDataParameterFilename, the part is named media.jpg and typed
    // application/octet-stream.
    EXPECT_EQ(first.part("media[]")->filename, "media.jpg");
    EXPECT_EQ(first.part("media[]")->content_type, "application/octet-stream");
    EXPECT_EQ(first.part("media[]")->content, std::string("GIF\0\xFF", 5));
    ASSERT_NE(first.part("note"), nullptr);
    EXPECT_EQ(first.part("note")->content, "x y");
    // The marker is consumed rather than sent, and the other text parameter becomes a part, which
    // makes two parts in all.
    EXPECT_EQ(first.part("ChirpDataParameterKey"), nullptr);
    EXPECT_EQ(first.parts.size(), 2u);

    auto second = byBody([](const auto& r) { return r.part("media") != nullptr; });
    EXPECT_EQ(second.part("media")->filename, "clip.mp4");
    EXPECT_EQ(second.parts.size(), 1u);

    auto third = byBody([](const auto& r) { return r.parameter("status").has_value(); });
    // A marker that names a missing entry is dropped as well, leaving only status.
    EXPECT_EQ(third.formParameters, (test::Pairs{{"status", "[x] + y ~ *"}}));

    auto fourth = byBody([](const auto& r) { return r.parameter("a[]").has_value(); });
    // A marker that is not text is sent as an ordinary parameter, here the text "7".
    EXPECT_EQ(fourth.formParameters, (test::Pairs{{"ChirpDataParameterKey", "7"}, {"a[]", "b"}}));

    auto fifth = byBody([](const auto& r) { return r.method == "GET"; });
    // The expected list is ordered by name (count, q, q2), not as the parameters were given.
    EXPECT_EQ(fifth.queryParameters, (test::Pairs{{"count", "5"}, {"q", "caf\xC3\xA9 [1]"}, {"q2", "*"}}));
}

TEST_F(ChirpTest, TheSameSignedRequestSentAgainIsRefusedAsAReplay) {
    service.routeStatic("GET", "/1.1/search/tweets.json", 200, "{}");
    Outcome outcome;
    auto request = signedChirp()->jsonRequest("search/tweets.json", TwitterURL::api, HTTPMethodType::GET,
                                              Parameters{{"q", "x"}}, nullptr, nullptr, outcome.jsonSuccess(),
                                              outcome.failure());
    // jsonRequest returns the request object, which can be started again below.
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.successes == 1; }));
    // Started again, the request carries the same nonce: the service refuses it
    // and the request reports it.
    request->start();
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.failures == 1; }));
    const auto* refused = outcome.chirpError().kind.urlResponseErrorPayload();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->errorCode, 32);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].authorized) << requests[0].authorizationProblem;
    // The fake remembers nonces, so the identical Authorization header is refused the second time.
    EXPECT_EQ(requests[1].authorizationProblem, "nonce used before");
    EXPECT_EQ(requests[1].header("Authorization"), requests[0].header("Authorization"));
}

TEST_F(ChirpTest, SuccessIsDeliveredOnTheMainQueueWhateverThreadTheTransportUsed) {
    // A transport that reports success from a background thread.
    struct ThreadedTransport : ChirpClientProtocol {
        std::shared_ptr<Credential> credential() const override { return nullptr; }
        void setCredential(std::shared_ptr<Credential>) override {}
        std::shared_ptr<HTTPRequest> answer(SuccessHandler success) {
            // Success arrives on a background thread, so Chirp must move delivery to the main
            // queue for offMainThread to stay false.
            std::thread([success = std::move(success)] {
                success("{\"ok\":true}", HTTPURLResponse{});
            }).detach();
            return HTTPRequest::make("http://127.0.0.1:1/", HTTPMethodType::GET);
        }
        std::shared_ptr<HTTPRequest> get(const std::string&, TwitterURL, const Parameters&,
                                         UploadProgressHandler, DownloadProgressHandler,
                                         SuccessHandler success, FailureHandler) override {
            ++gets;
            return answer(std::move(success));
        }
        std::shared_ptr<HTTPRequest> post(const std::string&, TwitterURL, const Parameters&,
                                          UploadProgressHandler, DownloadProgressHandler,
                                          SuccessHandler success, FailureHandler) override {
            ++posts;
            return answer(std::move(success));
        }
        std::atomic<int> gets{0};
        std::atomic<int> posts{0};
    };
    auto transport = std::make_shared<ThreadedTransport>();
    auto chirp = std::make_shared<Chirp>(transport);
    Outcome get, put;
    chirp->jsonRequest("x", TwitterURL::api, HTTPMethodType::GET, {}, nullptr, nullptr, get.jsonSuccess(),
                       get.failure());
    chirp->jsonRequest("x", TwitterURL::api, HTTPMethodType::PUT, {}, nullptr, nullptr, put.jsonSuccess(),
                       put.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return get.finished() && put.finished(); }));
    EXPECT_EQ(get.successes + put.successes, 2);
    EXPECT_FALSE(get.offMainThread || put.offMainThread);
    EXPECT_EQ(transport->gets.load(), 1);
    // PUT goes through post, so each method is counted once.
    EXPECT_EQ(transport->posts.load(), 1);
}

TEST_F(ChirpTest, BadInputEndsInAClearError) {
    // 4 << 20 is 4,194,304 bytes of 0xFF, which is not UTF-8, so parsing ends in jsonParseError.
    const std::string garbage(4 << 20, '\xFF');
    // 2 << 20 is 2,097,152 'e' characters. The whole body must still yield code 131 and be copied
    // into the message.
    const std::string hugeError =
        "{\"errors\":[{\"code\":131,\"message\":\"" + std::string(2 << 20, 'e') + "\"}]}";
    service.routeStatic("GET", "/1.1/garbage.json", 200, garbage, "application/octet-stream");
    service.routeStatic("GET", "/1.1/huge_error.json", 500, hugeError);
    auto chirp = signedChirp();
    Outcome invalid, huge, badPath, otherHost;
    chirp->jsonRequest("garbage.json", TwitterURL::api, HTTPMethodType::GET, {}, nullptr, nullptr,
                       invalid.jsonSuccess(), invalid.failure());
    chirp->jsonRequest("huge_error.json", TwitterURL::api, HTTPMethodType::GET, {}, nullptr, nullptr,
                       huge.jsonSuccess(), huge.failure());
    // A path with a space and a control byte, and a full URL to another host, both fail with
    // URLError::badURL without being sent, which is why the service records only two requests.
    chirp->jsonRequest("a b/\x01.json", TwitterURL::api, HTTPMethodType::POST, {{"x", "y"}}, nullptr, nullptr,
                       badPath.jsonSuccess(), badPath.failure());
    chirp->jsonRequest("https://elsewhere.example/x.json", TwitterURL::api, HTTPMethodType::GET, {}, nullptr,
                       nullptr, otherHost.jsonSuccess(), otherHost.failure());
    ASSERT_TRUE(RunLoop::runUntil(
        [&] { return invalid.finished() && huge.finished() && badPath.finished() && otherHost.finished(); }));
    EXPECT_EQ(invalid.chirpError().kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(describe(*invalid.error).rfind("[jsonParseError] - ", 0), 0u);
    const auto* payload = huge.chirpError().kind.urlResponseErrorPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->status, 500);
    EXPECT_EQ(payload->errorCode, 131);
    EXPECT_EQ(huge.chirpError().message, "HTTP Status 500: Internal Server Error, Response: " + hugeError);
    EXPECT_EQ(badPath.urlErrorCode(), URLError::badURL);
    EXPECT_EQ(otherHost.urlErrorCode(), URLError::badURL);
    EXPECT_EQ(service.requestCount(), 2u);
}

TEST(ChirpOverTLS, SignedRequestsOverHTTPSWithTheTestAuthority) {
    test::ScopedTestAuthority authority;
    test::FakeService service(test::LoopbackServer::Scheme::https);
    service.addConsumer(consumerKey, consumerSecret);
    service.addToken(token, tokenSecret);
    service.routeStatic("GET", "/1.1/account/settings.json", 200, R"({"screen_name":"alice"})");
    test::ScopedServiceURL serviceURL(service.root());
    // The API base must now point at the HTTPS loopback server, so the request really goes over
    // TLS with the test authority.
    ASSERT_EQ(baseURL(TwitterURL::api).rfind("https://127.0.0.1:", 0), 0u);
    auto chirp = std::make_shared<Chirp>(consumerKey, consumerSecret, token, tokenSecret);
    std::optional<JSON> settings;
    chirp->getAccountSettings([&](const JSON& json) { settings = json; }, nullptr);
    ASSERT_TRUE(RunLoop::runUntil([&] { return settings.has_value(); }));
    EXPECT_EQ((*settings)["screen_name"].string(), "alice");
    EXPECT_TRUE(service.lastRequest().authorized) << service.lastRequest().authorizationProblem;
}

// ---- Streams -------------------------------------------------------------

std::vector<std::string> splitAll(std::string_view text, const std::vector<std::size_t>& cuts) {
    // Cuts text at each offset in cuts, which must ascend and stay within the text. For example,
    // cuts {3, 5} on "abcdefg" give "abc", "de" and "fg".
    std::vector<std::string> chunks;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        chunks.emplace_back(text.substr(from, cut - from));
        from = cut;
    }
    chunks.emplace_back(text.substr(from));
    return chunks;
}

// Feeds the chunks through handleStreamProgress with one shared carry buffer, as a live stream
// would, skipping empty chunks, and returns each delivered message in stringified form.
std::vector<std::string> deliver(const std::vector<std::string>& chunks) {
    std::vector<std::string> seen;
    std::string carry;
    JSONProgressHandler handler = [&](const JSON& json, const HTTPURLResponse&) {
        // With these arguments stringify gives the pretty form seen in the expected strings, such
        // as "{\n  \"ok\" : 1.0\n}".
        seen.push_back(json.stringify("", 0));
    };
    for (const auto& chunk : chunks) {
        if (!chunk.empty()) Chirp::handleStreamProgress(chunk, HTTPURLResponse{}, handler, carry);
    }
    return seen;
}

TEST(StreamSplitter, MessagesSplitAtEveryByteBoundaryArriveOnceInOrder) {
    // Blank lines, a bare number, a string with escaped CRLF and closing brackets, an array and
    // multibyte UTF-8. Delivered whole, this yields four messages, and every split must yield the
    // same four.
    const std::string stream =
        "{\"a\":1}\r\n\r\n1234\r\n{\"text\":\"line\\r\\nbreak } ]\"}\r\n[2,{\"b\":null}]\r\n"
        "{\"\xE2\x98\x83\":\"\xF0\x9D\x84\x9E\"}\r\n";
    const std::vector<std::string> expected = deliver({stream});
    ASSERT_EQ(expected.size(), 4u);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        EXPECT_EQ(deliver(splitAll(stream, {cut})), expected) << "cut at " << cut;
        // The second cut steps by 7, which keeps the number of cut pairs bounded.
        for (std::size_t second = cut + 1; second < stream.size(); second += 7) {
            EXPECT_EQ(deliver(splitAll(stream, {cut, second})), expected) << cut << "," << second;
        }
    }
    // Byte by byte.
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(deliver(bytes), expected);
}

TEST(StreamSplitter, WholeDocumentsKeepAlivesAndLimits) {
    // One object without a line end; a pretty-printed document with CRLF inside.
    EXPECT_EQ(deliver({"{\"a\":1}"}).size(), 1u);
    // A CRLF inside an unfinished document does not end it, so the pretty-printed object arrives
    // as one message.
    EXPECT_EQ(deliver({"{\r\n\"a\": [1,\r\n2]\r\n}"}).size(), 1u);
    EXPECT_TRUE(deliver({"\r\n", "\r\n"}).empty());
    // Garbage that is not UTF-8 is skipped, and what follows still arrives.
    EXPECT_EQ(deliver({"\xFF\xFE{\r\n", "{\"ok\":1}\r\n"}), std::vector<std::string>{"{\n  \"ok\" : 1.0\n}"});
    // Without a handler nothing is parsed or kept.
    std::string carry;
    // With a null handler the fragment is not kept, so carry stays empty.
    Chirp::handleStreamProgress("{\"a\":", HTTPURLResponse{}, nullptr, carry);
    EXPECT_TRUE(carry.empty());
    // A message that never ends is dropped once it passes the limit; the stream goes on.
    std::vector<std::string> chunks{"{\"huge\":\""};
    // Appends 65536-byte chunks until their total exceeds streamBufferLimit, so the open string is
    // sure to pass the limit.
    for (std::size_t sent = 0; sent <= Chirp::streamBufferLimit; sent += 65536) {
        chunks.emplace_back(65536, 'z');
    }
    chunks.emplace_back("\"}\r\n{\"after\":true}\r\n");
    // The tail that closes the huge message is dropped along with it, and only the next message
    // arrives.
    EXPECT_EQ(deliver(chunks), std::vector<std::string>{"{\n  \"after\" : true\n}"});
}

TEST_F(ChirpTest, StreamOverTheWireDeliversMessagesAndCapsTheBody) {
    // 3,000 messages of about 500 bytes, sent in pieces that cut through them.
    std::string message = "{\"text\":\"" + std::string(480, 'm') + "\",\"i\":";
    std::string stream;
    for (int i = 0; i < 3000; ++i) stream += message + std::to_string(i) + "}\r\n";
    service.route("GET", "/1.1/statuses/sample.json",
                  [stream](const test::RecordedRequest&, httplib::Response& response) {
                      response.set_chunked_content_provider(
                          "application/json", [stream](std::size_t offset, httplib::DataSink& sink) {
                              if (offset >= stream.size()) {
                                  sink.done();
                                  return true;
                              }
                              // The 777-byte pieces do not line up with message ends, so writes
                              // cut through messages.
                              std::size_t piece = std::min<std::size_t>(777, stream.size() - offset);
                              return sink.write(stream.data() + offset, piece);
                          });
                  });
    auto chirp = signedChirp();
    Outcome outcome;
    chirp->jsonRequest("statuses/sample.json", TwitterURL::api, HTTPMethodType::GET, {}, nullptr,
                       outcome.jsonProgress(), outcome.jsonSuccess(), outcome.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    ASSERT_EQ(outcome.messages.size(), 3000u);
    for (std::size_t i = 0; i < outcome.messages.size(); ++i) {
        EXPECT_EQ(outcome.messages[i]["i"].integer(), static_cast<std::int64_t>(i));
    }
    // The whole body held many messages and went beyond the cap: a parse failure.
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.chirpError().kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
    EXPECT_FALSE(outcome.offMainThread);
}

}  // namespace
}  // namespace qf
