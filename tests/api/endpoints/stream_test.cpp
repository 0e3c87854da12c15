// The streaming wrappers against a scripted loopback server that writes the
// stream chunk by chunk: messages cut at every byte boundary, keep-alive
// lines, the length lines of delimited streams, stall warnings, stop, an
// error status, and delivery as the data arrives (the
// server writes each message only after the previous one was seen).
#include <gtest/gtest.h>

#include "api/endpoints/stream_support.h"

namespace qf::test {
namespace {

// Each cut from 1 to one less than the length of message(0) sends message(cut) as two chunks split
// at byte offset cut. The id equals the cut, so the checks below can tell order as well as
// wholeness.
TEST_F(ScriptedStream, MessagesCutAtEveryByteBoundaryArriveWholeAndInOrder) {
    // A message with a two-byte character, so that some cuts fall inside it.
    auto message = [](std::size_t k) {
        return R"({"id":)" + std::to_string(k) +
               R"(,"text":"caf\u00e9 é"})"
               "\r\n";
    };
    // Measured on message(0), whose one-digit id keeps the cut range the same length whatever the
    // later ids add.
    const std::size_t length = message(0).size();
    // The script returns early if a delivery wait runs out its 20 s bound. The connection then
    // only waits to be closed, and the test fails on the missing messages.
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        for (std::size_t cut = 1; cut < length; ++cut) {
            const std::string text = message(cut);
            connection.send(chunk(text.substr(0, cut)));
            connection.send(chunk(text.substr(cut)));
            // The next message goes out only after this one was delivered.
            if (!received.waitForMessages(cut)) return;
        }
    });
    auto request =
        chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(request);
    // One message per cut, so length - 1 in all.
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= length - 1; }));
    // Stopping is the only way this stream ends. The failure handler then receives one
    // cancellation, which runUntilFailure waits for and counts.
    request->stop();
    ASSERT_TRUE(runUntilFailure());
    const auto messages = received.messages();
    ASSERT_EQ(messages.size(), length - 1);
    for (std::size_t cut = 1; cut < length; ++cut) {
        // Position cut - 1 must hold id cut, which proves the messages arrived in the order they
        // were sent.
        EXPECT_EQ(messages[cut - 1]["id"].integer(), static_cast<std::int64_t>(cut));
        // The JSON escape and the literal character must decode to the same text, even when a cut
        // fell inside the literal's two bytes.
        EXPECT_EQ(messages[cut - 1]["text"].string(), "café é");
    }
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, URLError::cancelled);
}

// Terminates one document with CRLF, so two documents can share a single chunk.
std::string crlfLine(std::string_view text) { return std::string(text) + "\r\n"; }

// Keep-alive lines, length lines, stall warnings and ordinary messages, in
// one stream; every streaming wrapper routes them the same way.

const std::vector<std::string> mixedStream = {
    "\r\n",
    "38\r\n",
    crlfLine(R"({"id":1,"warning":"a text member is no stall warning"})"),
    "\r\n\r\n",
    crlfLine(R"({"warning":{"code":"FALLING_BEHIND","message":"Your connection is falling behind",)"
             R"("percent_full":60.9}})"),
    crlfLine(R"({"warning":{"code":7,"percent_full":"60"}})") + crlfLine(R"({"id":2})"),
    "42\r\n",
};

// Of mixedStream, the bare CRLF keep-alives and the "38" and "42" length lines yield nothing. The
// object whose warning member is a string is an ordinary message, id 1. The well-formed warning
// gives warning 0, with percent_full 60.9 read as 60. The warning with a numeric code and a string
// percent still counts as a warning, but all three fields are empty. The last document of the
// shared chunk is message id 2.
void expectMixedStreamRouting(const Received& received) {
    const auto messages = received.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["id"].integer(), 1);
    EXPECT_EQ(messages[1]["id"].integer(), 2);
    const auto warnings = received.warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].code, "FALLING_BEHIND");
    EXPECT_EQ(warnings[0].message, "Your connection is falling behind");
    EXPECT_EQ(warnings[0].percentFull, 60);
    EXPECT_EQ(warnings[1].code, std::nullopt);
    EXPECT_EQ(warnings[1].message, std::nullopt);
    EXPECT_EQ(warnings[1].percentFull, std::nullopt);
}

// The integer parameter selects which streaming wrapper opens the stream.
class StreamRouting : public ScriptedStream, public ::testing::WithParamInterface<int> {};

// The wait needs both counts, because messages and warnings reach separate handlers and either can
// lag.
TEST_P(StreamRouting, KeepAlivesLengthLinesAndStallWarnings) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        for (const auto& piece : mixedStream) connection.send(chunk(piece));
    });
    std::shared_ptr<HTTPRequest> request;
    // Filter and site streams are given a track or follow value. The other wrappers are called
    // with empty parameters.
    switch (GetParam()) {
    case 0:
        request = chirp->postTweetFilters({.track = std::vector<std::string>{"a"}}, received.progress(),
                                          received.stall(), received.failure());
        break;
    case 1:
        request =
            chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
        break;
    case 2:
        request = chirp->streamFirehoseTweets({}, received.progress(), received.stall(), received.failure());
        break;
    case 3:
        request = chirp->beginUserStream({}, received.progress(), received.stall(), received.failure());
        break;
    // Parameter 4, the last value of the range below.
    default:
        request = chirp->beginSiteStream({.follow = std::vector<std::string>{"12"}}, received.progress(),
                                         received.stall(), received.failure());
        break;
    }
    ASSERT_TRUE(
        RunLoop::runUntil([&] { return received.messageCount() >= 2 && received.warnings().size() >= 2; }));
    request->stop();
    ASSERT_TRUE(runUntilFailure());
    expectMixedStreamRouting(received);
}

// Range(0, 5) yields 0 through 4, one instance per wrapper.
INSTANTIATE_TEST_SUITE_P(EveryStream, StreamRouting, ::testing::Range(0, 5));

// The stall handler is empty, so the two warning documents must vanish without turning into
// messages or failures.
TEST_F(ScriptedStream, StallWarningsWithoutAHandlerAreDropped) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        for (const auto& piece : mixedStream) connection.send(chunk(piece));
    });
    // An empty handler is passed in the stall slot.
    auto request = chirp->streamRandomSampleTweets({}, received.progress(), {}, received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 2; }));
    request->stop();
    ASSERT_TRUE(runUntilFailure());
    EXPECT_EQ(received.messages().size(), 2u);
    EXPECT_TRUE(received.warnings().empty());
}

// A 401 answer whose body carries an error object. The progress handler must never see that body,
// and the one failure must carry the status and the code 32 taken from the body.
TEST_F(ScriptedStream, AnErrorStatusFailsOnceAndIsNoMessage) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(httpAnswer(401, "Unauthorized", {"Content-Type: application/json"},
                                   R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})"));
    });
    chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(runUntilFailure());
    EXPECT_TRUE(received.messages().empty());
    const auto failures = received.failures();
    const auto* error = chirpError(failures.front());
    ASSERT_NE(error, nullptr);
    const auto* payload = error->kind.urlResponseErrorPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->status, 401);
    EXPECT_EQ(payload->errorCode, 32);
}

// A stream that closes normally after one document: the document was
// delivered as a message when it arrived, and the end of the stream (whose
// body is that same document) delivers nothing more.
struct SingleDocument {
    std::string name;
    std::string body;
    std::size_t messages;
    std::size_t warnings;
};

class StreamEnd : public ScriptedStream, public ::testing::WithParamInterface<SingleDocument> {};

// A plain 200 answer with Content-Length, not chunked, holding a single document.
TEST_P(StreamEnd, DeliversItsOnlyDocumentOnce) {
    const std::string body = GetParam().body;
    serve([body](RawConnection& connection, const RawRequest&) {
        connection.send(httpAnswer(200, "OK", {"Content-Type: application/json"}, body));
    });
    // Every handler holds the token: once it is gone, the request and every
    // task that could still deliver are gone too, so the counts are final.
    auto token = std::make_shared<int>(0);
    // watch observes the token without keeping it alive.
    const std::weak_ptr<int> watch = token;
    auto progress = [token, inner = received.progress()](const JSON& message) { inner(message); };
    auto stall = [token, inner = received.stall()](
                     const std::optional<std::string>& code, const std::optional<std::string>& message,
                     const std::optional<std::int64_t>& percent) { inner(code, message, percent); };
    auto failure = [token, inner = received.failure()](const RequestError& error) { inner(error); };
    // After the reset, the three closures are the only owners of the token.
    token.reset();
    chirp->streamRandomSampleTweets({}, std::move(progress), std::move(stall), std::move(failure));
    ASSERT_TRUE(RunLoop::runUntil([&] { return watch.expired(); }));
    // Drain runs any tasks already queued, so nothing can still arrive after the counts are read.
    RunLoop::drain();
    EXPECT_EQ(received.messageCount(), GetParam().messages);
    EXPECT_EQ(received.warnings().size(), GetParam().warnings);
    // A normal end of the stream is no failure.
    EXPECT_TRUE(received.failures().empty());
}

// The name function gives each instance the readable name "Message" or "StallWarning".
INSTANTIATE_TEST_SUITE_P(
    MessageOrStallWarning, StreamEnd,
    ::testing::Values(SingleDocument{"Message", R"({"id":7})", 1, 0},
                      SingleDocument{
                          "StallWarning",
                          R"({"warning":{"code":"FALLING_BEHIND","message":"behind","percent_full":60}})", 0,
                          1}),
    [](const ::testing::TestParamInfo<SingleDocument>& info) { return info.param.name; });

// The script sends id 1, then blocks until the test marks the stop. Only after that does it write
// id 2.
TEST_F(ScriptedStream, StopEndsTheStreamWithOneCancellation) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        connection.send(chunk(R"({"id":1})"
                              "\r\n"));
        if (!received.waitForStop()) return;
        // Written after stop: never delivered.
        connection.send(chunk(R"({"id":2})"
                              "\r\n"));
    });
    auto request =
        chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 1; }));
    // stop comes before markStopped, so id 2 is written only after the stream was stopped. It must
    // not raise the count above 1.
    request->stop();
    received.markStopped();
    ASSERT_TRUE(runUntilFailure());
    EXPECT_EQ(received.messageCount(), 1u);
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    // The one failure is a cancellation, not a time-out or a refusal.
    EXPECT_TRUE(error->isCancelled());
}

}  // namespace
}  // namespace qf::test
