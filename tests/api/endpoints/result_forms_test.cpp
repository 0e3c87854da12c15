// The success forms (whole value, one member, search's pair, cursored pages)
// for the response shapes that matter, and the failures (HTTP status of 400
// or more, a body that is not JSON, a failed transfer): exactly one callback
// per request, always on the main queue.
#include <gtest/gtest.h>

#include "api/endpoints/endpoint_table.h"
#include "api/endpoints/recording_transport.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/raw_server.h"

namespace qf::test {
namespace {

// Answers the last recorded request with body and returns what the caller got.
Sink::Result answer(RecordingTransport& transport, Sink& sink, const std::string& body) {
    // A status of 200 keeps this answer on the success path. The shape of the result then depends
    // only on the form under test.
    HTTPURLResponse response;
    response.statusCode = 200;
    transport.last().success(body, response);
    // Results reach the sink asynchronously on the main queue, so the loop runs until something
    // arrives. It then drains, so a second, unwanted callback would also show up in the count.
    EXPECT_TRUE(RunLoop::runUntil([&] { return sink.count() > 0; }));
    RunLoop::drain();
    EXPECT_EQ(sink.count(), 1u);
    EXPECT_TRUE(sink.results().front().onMainThread);
    return sink.results().front();
}

// Built over the recording transport, so no request leaves the process. Each test plays the
// service by calling the last recorded success callback.
class SuccessForms : public ::testing::Test {
protected:
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>(transport);
};

TEST_F(SuccessForms, WholeValueOfAnyKind) {
    // An error object and an empty array are handed over whole, just like a timeline. The json
    // form does not look inside the body.
    for (const std::string body : {R"([{"id":1},{"id":2}])", R"({"errors":[{"code":34}]})", "[]"}) {
        SCOPED_TRACE(body);
        Sink sink;
        chirp->getHomeTimeline({}, sink.json(), sink.failure());
        auto result = answer(*transport, sink, body);
        EXPECT_EQ(result.kind, Sink::Result::Kind::json);
        EXPECT_TRUE(result.first == JSON::fromData(body));
    }
}

TEST_F(SuccessForms, OneMemberOrInvalid) {
    struct Case {
        const char* body;
        JSON::Kind kind;
    };
    // The member form yields the value of the privacy member. A missing member, or a body that is
    // not an object, gives an invalid JSON value rather than a failure.
    for (const auto& c :
         {Case{R"({"privacy":"Be nice"})", JSON::Kind::string}, Case{R"({"tos":"x"})", JSON::Kind::invalid},
          Case{R"(["privacy"])", JSON::Kind::invalid}}) {
        SCOPED_TRACE(c.body);
        Sink sink;
        chirp->getHelpPrivacy(sink.json(), sink.failure());
        auto result = answer(*transport, sink, c.body);
        EXPECT_EQ(result.first.kind(), c.kind);
        if (c.kind == JSON::Kind::string) {
            EXPECT_EQ(result.first.string(), "Be nice");
        }
    }
}

TEST_F(SuccessForms, SearchPairInKeyOrder) {
    struct Case {
        const char* body;
        JSON::Kind first;
        JSON::Kind second;
    };
    // The pair holds statuses first and search_metadata second. A missing member leaves that half
    // invalid, and an array body leaves both halves invalid, yet the result is still of the pair
    // kind.
    for (const auto& c :
         {Case{R"({"statuses":[],"search_metadata":{"count":15}})", JSON::Kind::array, JSON::Kind::object},
          Case{R"({"statuses":[1]})", JSON::Kind::array, JSON::Kind::invalid},
          Case{R"([{"statuses":[]}])", JSON::Kind::invalid, JSON::Kind::invalid}}) {
        SCOPED_TRACE(c.body);
        Sink sink;
        chirp->searchTweet("q", {}, sink.pair(), sink.failure());
        auto result = answer(*transport, sink, c.body);
        EXPECT_EQ(result.kind, Sink::Result::Kind::pair);
        EXPECT_EQ(result.first.kind(), c.first);
        EXPECT_EQ(result.second.kind(), c.second);
    }
}

TEST_F(SuccessForms, CursoredPagesTakeOnlyStringCursors) {
    using Cursor = std::optional<std::string>;
    struct Case {
        const char* body;
        JSON::Kind page;
        Cursor previous;
        Cursor next;
    };
    // The page is the ids member, and the cursors come only from the _str keys when they hold
    // strings. A cursor of "0" stays present. A number, a null or an absent key becomes nullopt.
    const Case cases[] = {
        {R"({"ids":[1,2],"previous_cursor_str":"-5","next_cursor_str":"17"})", JSON::Kind::array, "-5", "17"},
        {R"({"ids":[],"previous_cursor_str":"0","next_cursor_str":"0"})", JSON::Kind::array, "0", "0"},
        // Numeric cursors (the service sends both forms) count as absent.
        {R"({"ids":[],"previous_cursor":-5,"next_cursor":17,"previous_cursor_str":-5,"next_cursor_str":17})",
         JSON::Kind::array, std::nullopt, std::nullopt},
        {R"({"ids":[3],"next_cursor_str":"9"})", JSON::Kind::array, std::nullopt, "9"},
        {R"({"previous_cursor_str":null,"next_cursor_str":"9"})", JSON::Kind::invalid, std::nullopt, "9"},
        {R"([1,2])", JSON::Kind::invalid, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Sink sink;
        chirp->tweetRetweeters("20", {}, sink.cursored(), sink.failure());
        auto result = answer(*transport, sink, c.body);
        EXPECT_EQ(result.kind, Sink::Result::Kind::cursored);
        EXPECT_EQ(result.first.kind(), c.page);
        EXPECT_EQ(result.previousCursor, c.previous);
        EXPECT_EQ(result.nextCursor, c.next);
    }
}

// ---- Failures over the wire -----------------------------------------------

class Failures : public ::testing::Test {
protected:
    // Registers the same consumer and token pairs that the client below is made with.
    Failures() {
        service.addConsumer("ck", "cs");
        service.addToken("tk", "ts");
    }

    // Runs one call of each success form and returns each sink's only result.
    std::vector<Sink::Result> runEachForm() {
        // Sinks are used in the order json, member, pair, cursored. All four requests are issued
        // before the loop runs, so they are in flight together.
        std::vector<Sink> sinks(4);
        chirp->getHomeTimeline({}, sinks[0].json(), sinks[0].failure());
        chirp->getHelpTermsOfService(sinks[1].json(), sinks[1].failure());
        chirp->searchTweet("q", {}, sinks[2].pair(), sinks[2].failure());
        chirp->tweetRetweeters("20", {}, sinks[3].cursored(), sinks[3].failure());
        // Waits until every sink has at least one result, then drains so that any extra callback
        // is counted too.
        EXPECT_TRUE(RunLoop::runUntil([&] {
            for (const auto& sink : sinks)
                if (sink.count() == 0) return false;
            return true;
        }));
        RunLoop::drain();
        std::vector<Sink::Result> results;
        for (const auto& sink : sinks) {
            EXPECT_EQ(sink.count(), 1u) << "exactly one callback per request";
            results.push_back(sink.results().front());
        }
        return results;
    }

    // Routes the same canned answer to the path of each endpoint that runEachForm calls, so one
    // call sets up all four.
    void routeAll(int status, const std::string& body, const std::string& type = "application/json") {
        for (const char* path : {"/1.1/statuses/home_timeline.json", "/1.1/help/tos.json",
                                 "/1.1/search/tweets.json", "/1.1/statuses/retweeters/ids.json"}) {
            service.routeStatic("GET", path, status, body, type);
        }
    }

    FakeService service;
    // Points the client at the fake service for the fixture's lifetime. Members are built in
    // declaration order, so this runs before chirp is made.
    ScopedServiceURL url{service.root()};
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
};

TEST_F(Failures, StatusOf400OrMoreIsAResponseError) {
    struct Case {
        int status;
        std::string body;
        std::int64_t errorCode;
    };
    // When the body carries an errors entry, its code becomes errorCode. The plain-text 503 body
    // gives 0, and because its code is 0 it is also served as text/plain.
    for (const auto& c : {Case{401, R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})", 89},
                          Case{429, R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})", 88},
                          Case{503, "Over capacity", 0}}) {
        SCOPED_TRACE(c.status);
        routeAll(c.status, c.body, c.errorCode ? "application/json" : "text/plain");
        for (const auto& result : runEachForm()) {
            ASSERT_EQ(result.kind, Sink::Result::Kind::failure);
            EXPECT_TRUE(result.onMainThread);
            const auto* error = chirpError(*result.error);
            ASSERT_NE(error, nullptr);
            const auto* payload = error->kind.urlResponseErrorPayload();
            ASSERT_NE(payload, nullptr);
            EXPECT_EQ(payload->status, c.status);
            EXPECT_EQ(payload->errorCode, c.errorCode);
            // The message names the status, for example "HTTP Status 429".
            EXPECT_NE(error->message.find("HTTP Status " + std::to_string(c.status)), std::string::npos);
        }
    }
}

TEST_F(Failures, ABodyThatIsNotJSONIsAParseError) {
    // An HTML page, an empty body and two JSON values back to back all fail to parse, even with a
    // status of 200.
    for (const std::string body : {"<html>hello</html>", "", R"({"a":1}{"b":2})"}) {
        SCOPED_TRACE(body);
        routeAll(200, body, "text/html");
        for (const auto& result : runEachForm()) {
            ASSERT_EQ(result.kind, Sink::Result::Kind::failure);
            EXPECT_TRUE(result.onMainThread);
            const auto* error = chirpError(*result.error);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
        }
    }
}

// A port that refuses connections makes the transfer itself fail, before any status or body
// exists.
TEST(FailuresOfTransfer, AFailedTransferIsTheTransportError) {
    RefusingPort port;
    ScopedServiceURL url("http://127.0.0.1:" + std::to_string(port.port()));
    auto chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
    Sink json;
    Sink cursored;
    chirp->getAccountSettings(json.json(), json.failure());
    chirp->tweetRetweeters("20", {}, cursored.cursored(), cursored.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return json.count() > 0 && cursored.count() > 0; }));
    RunLoop::drain();
    for (const Sink* sink : {&json, &cursored}) {
        ASSERT_EQ(sink->count(), 1u);
        const auto& result = sink->results().front();
        ASSERT_EQ(result.kind, Sink::Result::Kind::failure);
        EXPECT_TRUE(result.onMainThread);
        const auto* error = urlError(*result.error);
        ASSERT_NE(error, nullptr);
        // The result carries the transport's URL error rather than a ChirpError, and the json and
        // cursored forms report it in the same way.
        EXPECT_EQ(error->code, URLError::cannotConnectToHost);
    }
}

}  // namespace
}  // namespace qf::test
