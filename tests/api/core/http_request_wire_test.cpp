// HTTPRequest over real loopback connections: the raw request as sent,
// chunked and large answers, failures of every kind, stop, many at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/core/http_request.h"
#include "network_test_support.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/raw_server.h"
#include "support/loopback/test_pki.h"
#include "support/manual_clock_scope.h"

namespace qf {
namespace {

using test::Outcome;
using test::RawConnection;
using test::RawRequest;
using test::RawServer;

// Handlers are attached before start, so no callback can be missed. The request is returned so
// callers can stop it or keep a weak reference.
std::shared_ptr<HTTPRequest> startWith(Outcome& outcome, std::shared_ptr<HTTPRequest> request) {
    request->successHandler = outcome.success();
    request->failureHandler = outcome.failure();
    request->downloadProgressHandler = outcome.progress();
    request->start();
    return request;
}

TEST(HTTPRequestWire, RawRequestAsSent) {
    // The recording server keeps each raw request it reads and answers every one with 200 and
    // "{}". The three requests below run at the same time.
    test::RecordingRawServer raw([](const RawRequest&) { return test::httpAnswer(200, "OK", {}, "{}"); });

    Outcome form;
    auto post = HTTPRequest::make(raw.url("/1.1/statuses/update.json"), HTTPMethodType::POST,
                                  Parameters{{"status", "a+b [c] \xE2\x98\x83"}, {"oauth_token", "hidden"}});
    post->encodeParameters = true;
    post->headers["Authorization"] = "OAuth test";
    startWith(form, post);

    Outcome query;
    startWith(query, HTTPRequest::make(raw.url("/1.1/search.json?lang=en"), HTTPMethodType::GET,
                                       Parameters{{"q", "#tag"}, {"count", 5}}));

    Outcome multipart;
    auto upload = HTTPRequest::make(raw.url("/1.1/media/upload.json"), HTTPMethodType::POST,
                                    Parameters{{"command", "APPEND"}});
    upload->addMultipartData(Bytes{0, 1, 2, 255}, "media", std::nullopt, std::string("blob"));
    startWith(multipart, upload);

    ASSERT_TRUE(
        RunLoop::runUntil([&] { return form.finished() && query.finished() && multipart.finished(); }));
    ASSERT_EQ(form.successes + query.successes + multipart.successes, 3);

    auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Requests match by target prefix because arrival order is not fixed. When nothing matches, a
    // failure is recorded and an empty request is returned, so later expectations fail instead of
    // crashing.
    auto find = [&](std::string_view prefix) {
        for (const auto& r : requests) {
            if (r.target.rfind(prefix, 0) == 0) return r;
        }
        ADD_FAILURE() << "no request to " << prefix;
        return RawRequest{};
    };
    RawRequest sentForm = find("/1.1/statuses");
    EXPECT_EQ(sentForm.method, "POST");
    EXPECT_EQ(sentForm.body, "status=a%2Bb%20%5Bc%5D%20%E2%98%83");
    EXPECT_EQ(sentForm.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(sentForm.header("Content-Length"), std::to_string(sentForm.body.size()));
    EXPECT_EQ(sentForm.header("Authorization"), "OAuth test");
    // Exactly one Content-Type goes out, and the transport adds no Expect or Cookie header.
    EXPECT_EQ(sentForm.headerCount("Content-Type"), 1u);
    EXPECT_FALSE(sentForm.header("Expect"));
    EXPECT_FALSE(sentForm.header("Cookie"));

    RawRequest sentQuery = find("/1.1/search.json");
    // New pairs follow the existing lang=en, with count before q, and '#' is sent as %23 so it
    // cannot start a fragment.
    EXPECT_EQ(sentQuery.target, "/1.1/search.json?lang=en&count=5&q=%23tag");
    EXPECT_EQ(sentQuery.body, "");

    RawRequest sentUpload = find("/1.1/media");
    // On the wire each separator is "--" followed by the boundary constant. The part carries the
    // given filename and the default octet-stream type.
    EXPECT_EQ(
        sentUpload.body,
        std::string("\r\n------------HTTPRequestBoUnDaRy\r\nContent-Disposition: form-data; "
                    "name=\"media\"; filename=\"blob\"\r\nContent-Type: application/octet-stream\r\n\r\n") +
            std::string("\0\1\2\xFF", 4) +
            "\r\n------------HTTPRequestBoUnDaRy\r\nContent-Disposition: form-data; "
            "name=\"command\"\r\n\r\nAPPEND\r\n------------HTTPRequestBoUnDaRy--\r\n");
}

TEST(HTTPRequestWire, ChunkedAndLargeAnswersArriveWhole) {
    // 3 << 20 is 3145728 bytes of 'x', with a letter every 997 bytes, so a dropped or reordered
    // slice changes the content.
    std::string big(3 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    RawServer server([&](RawConnection& connection) {
        auto request = connection.readRequest();
        if (!request) return;
        if (request->target == "/chunked") {
            // Chunk sizes of 5, 1 and 5 bytes carry "hello", " " and "world", and the zero-size
            // chunk ends the body.
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            connection.send("5\r\nhello\r\n");
            connection.send("1\r\n \r\n");
            connection.send("5\r\nworld\r\n0\r\n\r\n");
        } else {
            connection.send(test::httpAnswer(200, "OK", {}, big));
        }
    });
    Outcome chunked;
    startWith(chunked, HTTPRequest::make(server.url("/chunked"), HTTPMethodType::GET));
    Outcome large;
    startWith(large, HTTPRequest::make(server.url("/big"), HTTPMethodType::GET));
    ASSERT_TRUE(RunLoop::runUntil([&] { return chunked.finished() && large.finished(); }));
    EXPECT_EQ(chunked.successes, 1);
    EXPECT_EQ(chunked.body, "hello world");
    std::string joined;
    // Progress chunks are never empty and join to exactly the delivered body.
    for (const auto& c : chunked.chunks) {
        EXPECT_FALSE(c.empty());
        joined += c;
    }
    EXPECT_EQ(joined, "hello world");
    EXPECT_EQ(large.successes, 1);
    // EXPECT_TRUE on == avoids printing 3 MiB on a mismatch.
    EXPECT_TRUE(large.body == big);
    // offMainThread records any callback that ran off the main thread; none may.
    EXPECT_FALSE(chunked.offMainThread || large.offMainThread);
}

TEST(HTTPRequestWire, StatusesAreClassifiedByTheHTTPLayer) {
    struct Case {
        int status;
        std::string reason;
        std::string body;
        bool success;
        std::string message;
        std::int64_t errorCode;
    };
    // Statuses below 400, 304 and 399 included, are successes. Failures take their message from
    // the client's phrase table, so 420 reads "Enhance Your Calm" though the server said "Calm",
    // and 418 gets no phrase. The invalid 0xFF byte shows in the message as the UTF-8 replacement
    // character.
    const Case cases[] = {
        {200, "OK", "[]", true, "", 0},
        {304, "Not Modified", "", true, "", 0},
        {399, "Odd", "x", true, "", 0},
        {404, "Not Found", R"({"errors":[{"code":34,"message":"gone"}]})", false,
         R"(HTTP Status 404: Not Found, Response: {"errors":[{"code":34,"message":"gone"}]})", 34},
        {420, "Calm", "T", false, "HTTP Status 420: Enhance Your Calm, Response: T", 0},
        {418, "Teapot", "T", false, "HTTP Status 418", 0},
        {503, "Unavailable", "<html>\xFF</html>", false,
         "HTTP Status 503: Service Unavailable, Response: <html>\xEF\xBF\xBD</html>", 0},
    };
    for (const auto& c : cases) {
        // A fresh server per case answers one request. Its X-Rate-Limit header must reach the
        // error payload's headers.
        RawServer server([&](RawConnection& connection) {
            if (connection.readRequest()) {
                connection.send(test::httpAnswer(c.status, c.reason, {"X-Rate-Limit: 7"}, c.body));
            }
        });
        Outcome outcome;
        startWith(outcome, HTTPRequest::make(server.url("/x"), HTTPMethodType::GET));
        ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); })) << c.status;
        // Exactly one of the two handlers runs.
        EXPECT_EQ(outcome.successes + outcome.failures, 1);
        if (c.success) {
            EXPECT_EQ(outcome.successes, 1) << c.status;
            EXPECT_EQ(outcome.response->statusCode, c.status);
            continue;
        }
        const ChirpError& error = outcome.chirpError();
        EXPECT_EQ(error.message, c.message);
        const auto* payload = error.kind.urlResponseErrorPayload();
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->status, c.status);
        EXPECT_EQ(payload->errorCode, c.errorCode);
        EXPECT_EQ(payload->headers.count("X-Rate-Limit"), 1u);
    }
}

TEST(HTTPRequestWire, TransportFailuresReachTheFailureHandlerOnce) {
    // Abrupt close after the request was read.
    RawServer resetting([](RawConnection& connection) {
        // The connection is reset only after the request was read, so this exercises a loss
        // mid-exchange and not a refusal.
        if (connection.readRequest()) connection.reset();
    });
    test::RefusingPort refusing;

    Outcome reset;
    startWith(reset, HTTPRequest::make(resetting.url("/x"), HTTPMethodType::GET));
    Outcome refused;
    startWith(refused, HTTPRequest::make(refusing.url("/x"), HTTPMethodType::GET));
    Outcome malformed;
    // The malformed URL and the unknown method BREW both fail as bad URLs before any connection is
    // made.
    startWith(malformed, HTTPRequest::make("http://exa mple/\x01", HTTPMethodType::GET));
    Outcome unknownMethod;
    URLRequest odd(refusing.url("/x"), "BREW");
    startWith(unknownMethod, HTTPRequest::make(odd));
    // Nothing is reported synchronously.
    EXPECT_FALSE(malformed.finished() || unknownMethod.finished());

    ASSERT_TRUE(RunLoop::runUntil([&] {
        return reset.finished() && refused.finished() && malformed.finished() && unknownMethod.finished();
    }));
    EXPECT_EQ(reset.failures, 1);
    EXPECT_EQ(reset.urlErrorCode(), URLError::networkConnectionLost);
    EXPECT_EQ(refused.urlErrorCode(), URLError::cannotConnectToHost);
    // rfind with position 0 equal to 0 is a starts-with check on the description text.
    EXPECT_EQ(describe(*refused.error).rfind("[URLError -1004] - ", 0), 0u) << describe(*refused.error);
    EXPECT_EQ(malformed.urlErrorCode(), URLError::badURL);
    EXPECT_EQ(unknownMethod.urlErrorCode(), URLError::badURL);
    for (const Outcome* o : {&reset, &refused, &malformed, &unknownMethod}) {
        EXPECT_EQ(o->successes, 0);
        EXPECT_EQ(o->failures, 1);
        EXPECT_FALSE(o->offMainThread);
    }
}

TEST(HTTPRequestWire, SilentServerTimesOutOnTheIdleClock) {
    // The manual clock replaces wall time, so the timeout fires only when the test advances it.
    test::ManualClockScope manual;
    const auto& clock = manual.clock;
    std::atomic<bool> requested{false};
    RawServer silent([&](RawConnection& connection) {
        if (connection.readRequest()) requested = true;
        // The connection stays open without any answer until the client closes it.
        connection.waitForClose();
    });
    Outcome outcome;
    auto request = HTTPRequest::make(silent.url("/x"), HTTPMethodType::GET);
    request->timeoutInterval = 5.0;
    startWith(outcome, request);
    // Waiting until the server has read the request puts both clock advances after the send.
    ASSERT_TRUE(RunLoop::runUntil([&] { return requested.load(); }));
    // Four seconds of idle time is under the five-second timeout, and draining the run loop runs
    // any pending timer, which must not fail the request yet.
    clock->advance(std::chrono::seconds(4));
    RunLoop::drain();
    EXPECT_FALSE(outcome.finished());
    // Two more seconds make six in total, past five, so the request must time out.
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.urlErrorCode(), URLError::timedOut);
}

TEST(HTTPRequestWire, UntrustedCertificateFailsBeforeAnyBody) {
    // The authority scope makes the client trust the test authority. The untrusted server's
    // certificate comes from outside it.
    test::ScopedTestAuthority authority;
    test::LoopbackServer untrusted(test::LoopbackServer::Scheme::https, test::TestPKI::untrusted());
    std::atomic<int> reached{0};
    // The one-second read timeout lets the server give up on the connection whose handshake the
    // client aborts.
    untrusted.server().set_read_timeout(1);
    untrusted.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content("{}", "application/json");
    });
    untrusted.start();

    test::FakeService trusted(test::LoopbackServer::Scheme::https);
    trusted.setRequireAuthorization(false);
    // The trusted service shows that the trust setup works, so the bad request's failure comes
    // from its certificate alone.
    trusted.routeStatic("POST", "/ok", 200, "{}");

    Outcome bad;
    auto badRequest = HTTPRequest::make(untrusted.url("/x"), HTTPMethodType::POST, Parameters{{"a", "b"}});
    badRequest->encodeParameters = true;
    startWith(bad, badRequest);
    Outcome good;
    auto goodRequest =
        HTTPRequest::make(trusted.root() + "/ok", HTTPMethodType::POST, Parameters{{"a", "b"}});
    goodRequest->encodeParameters = true;
    startWith(good, goodRequest);
    ASSERT_TRUE(RunLoop::runUntil([&] { return bad.finished() && good.finished(); }));
    EXPECT_EQ(bad.urlErrorCode(), URLError::serverCertificateUntrusted);
    // The handler never ran, so the form body was never delivered to the untrusted server.
    EXPECT_EQ(reached.load(), 0);
    EXPECT_EQ(good.successes, 1);
    EXPECT_EQ(trusted.lastRequest().formParameters, (test::Pairs{{"a", "b"}}));
}

TEST(HTTPRequestWire, StopBeforeAndDuringTheAnswer) {
    std::atomic<bool> partSent{false};
    RawServer server([&](RawConnection& connection) {
        auto request = connection.readRequest();
        if (!request) return;
        if (request->target == "/slow") {
            // The header promises 100 bytes but only 5 follow, so the request stays open until
            // stopped.
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
            partSent = true;
        }
        connection.waitForClose();
    });

    // Right after start: one failure with -999 and nothing reaches the server.
    Outcome early;
    std::weak_ptr<HTTPRequest> earlyRequest;
    {
        auto request = startWith(early, HTTPRequest::make(server.url("/early"), HTTPMethodType::GET));
        // Stopping right after start must cancel before any connection is made.
        request->stop();
        earlyRequest = request;
    }
    // While the body arrives: stop from the progress handler.
    Outcome during;
    std::weak_ptr<HTTPRequest> duringRequest;
    {
        auto request = HTTPRequest::make(server.url("/slow"), HTTPMethodType::GET);
        request->successHandler = during.success();
        request->failureHandler = during.failure();
        std::weak_ptr<HTTPRequest> weak = request;
        // The handler holds only a weak reference; a strong one would let the request own itself
        // through its own handler.
        request->downloadProgressHandler = [&during, weak](std::string_view chunk, std::int64_t, std::int64_t,
                                                           const HTTPURLResponse&) {
            during.chunks.emplace_back(chunk);
            // lock can fail if the request was already released, and then there is nothing to
            // stop.
            if (auto strong = weak.lock()) strong->stop();
        };
        request->start();
        duringRequest = request;
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return early.finished() && during.finished(); }));
    RunLoop::drain();
    EXPECT_EQ(early.failures, 1);
    EXPECT_EQ(early.successes, 0);
    EXPECT_EQ(early.urlErrorCode(), URLError::cancelled);
    EXPECT_EQ(during.failures, 1);
    EXPECT_EQ(during.successes, 0);
    EXPECT_EQ(during.urlErrorCode(), URLError::cancelled);
    EXPECT_EQ(during.chunks, std::vector<std::string>{"first"});
    // Only the slow request reached the server, which shows that the early stop prevented
    // connecting.
    EXPECT_EQ(server.connectionCount(), 1u);  // only the slow request connected
    // Nothing holds a finished request.
    EXPECT_TRUE(earlyRequest.expired());
    EXPECT_TRUE(duringRequest.expired());
}

TEST(HTTPRequestWire, ARequestStartedAgainSendsAgainAndReportsEachExchange) {
    std::atomic<int> answered{0};
    test::RecordingRawServer raw([&](const RawRequest&) {
        const int n = ++answered;
        // The second answer is 503, so one request object sees success, failure and success in
        // turn.
        return n == 2 ? test::httpAnswer(503, "Unavailable", {}, "busy")
                      : test::httpAnswer(200, "OK", {}, "answer " + std::to_string(n));
    });
    auto request = HTTPRequest::make(raw.url("/again"), HTTPMethodType::POST, Parameters{{"a", "b"}});
    request->encodeParameters = true;
    Outcome outcome;
    startWith(outcome, request);
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.successes == 1; }));
    EXPECT_EQ(outcome.body, "answer 1");

    // Starting again reuses the same handlers, so the counts and chunks accumulate in the same
    // Outcome.
    request->start();
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.failures == 1; }));
    EXPECT_EQ(outcome.chirpError().message, "HTTP Status 503: Service Unavailable, Response: busy");

    request->start();
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.successes == 2; }));
    RunLoop::drain();
    EXPECT_EQ(outcome.body, "answer 3");
    EXPECT_EQ(outcome.failures, 1);
    // Each exchange's body reaches the progress handler, the 503 text included.
    EXPECT_EQ(outcome.chunks, (std::vector<std::string>{"answer 1", "busy", "answer 3"}));
    EXPECT_FALSE(outcome.offMainThread);

    // The same request went out each time.
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& sent : requests) {
        // Every send produced identical bytes, so building has no side effects that change a
        // repeat.
        EXPECT_EQ(sent.raw(), requests[0].raw());
        EXPECT_EQ(sent.body, "a=b");
    }
}

TEST(HTTPRequestWire, ManyRequestsAtOnce) {
    test::FakeService service;
    service.setRequireAuthorization(false);
    service.route("GET", "/n", [](const test::RecordedRequest& request, httplib::Response& response) {
        // Each answer echoes the request's own i value, so mixed-up responses would show in the
        // body check.
        response.set_content("{\"i\":" + request.queryParameters.at(0).second + "}", "application/json");
    });
    // The 64 requests all start before the loop runs, so they are in flight together.
    constexpr int count = 64;
    std::vector<Outcome> outcomes(count);
    for (int i = 0; i < count; ++i) {
        startWith(outcomes[static_cast<std::size_t>(i)],
                  HTTPRequest::make(service.root() + "/n", HTTPMethodType::GET, Parameters{{"i", i}}));
    }
    ASSERT_TRUE(RunLoop::runUntil([&] {
        for (const auto& o : outcomes) {
            if (!o.finished()) return false;
        }
        return true;
    }));
    for (int i = 0; i < count; ++i) {
        const Outcome& o = outcomes[static_cast<std::size_t>(i)];
        EXPECT_EQ(o.successes, 1);
        EXPECT_EQ(o.body, "{\"i\":" + std::to_string(i) + "}");
        EXPECT_FALSE(o.offMainThread);
    }
    EXPECT_EQ(service.requestCount(), static_cast<std::size_t>(count));
}

TEST(HTTPRequestWire, ABodyLimitKeepsTheFirstBytesOnly) {
    RawServer server([](RawConnection& connection) {
        auto request = connection.readRequest();
        if (!request) return;
        int status = request->target == "/error" ? 500 : 200;
        // Chunk sizes 6, 0x13 = 19 and 4 give "first-", "second-is-too-long-" and "last", 29 bytes
        // in all.
        connection.send("HTTP/1.1 " + std::to_string(status) + " X\r\nTransfer-Encoding: chunked\r\n\r\n");
        connection.send("6\r\nfirst-\r\n");
        connection.send("13\r\nsecond-is-too-long-\r\n");
        connection.send("4\r\nlast\r\n0\r\n\r\n");
    });
    Outcome ok, error;
    for (auto [path, outcome] : {std::pair{"/ok", &ok}, std::pair{"/error", &error}}) {
        auto request = HTTPRequest::make(server.url(path), HTTPMethodType::GET);
        // A limit of 12 keeps "first-second", the first 12 bytes.
        request->responseBodyLimit = 12;
        startWith(*outcome, request);
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return ok.finished() && error.finished(); }));
    // Every chunk still reaches the progress handler.
    std::string joined;
    for (const auto& chunk : ok.chunks) joined += chunk;
    EXPECT_EQ(joined, "first-second-is-too-long-last");
    // The truncated 200 body "first-second" is not JSON, so success parsing fails with
    // jsonParseError.
    EXPECT_EQ(ok.chirpError().kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
    // The 500 message quotes only the 12 kept bytes.
    EXPECT_EQ(error.chirpError().message, "HTTP Status 500: Internal Server Error, Response: first-second");
}

TEST(HTTPRequestWire, UploadProgressCountsTheBody) {
    test::RecordingRawServer raw([](const RawRequest&) { return test::httpAnswer(200, "OK", {}, "{}"); });
    auto request = HTTPRequest::make(raw.url("/up"), HTTPMethodType::POST,
                                     Parameters{{"blob", std::string(300000, 'q')}});
    request->encodeParameters = true;
    Outcome outcome;
    std::int64_t sent = 0;
    std::int64_t lastTotal = 0;
    std::int64_t expected = 0;
    // Bytes are summed per call; the running total and the expected total must both reach the full
    // body length.
    request->uploadProgressHandler = [&](std::int64_t bytes, std::int64_t total, std::int64_t expectedTotal) {
        sent += bytes;
        lastTotal = total;
        expected = expectedTotal;
    };
    startWith(outcome, request);
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(sent, 300005);
    EXPECT_EQ(lastTotal, 300005);
    EXPECT_EQ(expected, 300005);
}

}  // namespace
}  // namespace qf
