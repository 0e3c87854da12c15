// The streaming wrappers against a scripted loopback server that writes the
// stream chunk by chunk: messages cut at every byte boundary, keep-alive
// lines, the length lines of delimited streams, stall warnings, stop, an
// error status, the idle time-out, and delivery as the data arrives (the
// server writes each message only after the previous one was seen).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "api/core/chirp.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/raw_server.h"

namespace qf::test {
namespace {

using namespace std::chrono_literals;

// What the caller's handlers received, counted across threads so that the
// server can wait until a message was seen.
class Received {
public:
    JSONResultHandler progress() {
        return [this](const JSON& message) { add(messages_, message); };
    }
    StallWarningHandler stall() {
        return [this](const std::optional<std::string>& code, const std::optional<std::string>& message,
                      const std::optional<std::int64_t>& percent) {
            std::lock_guard lock(mutex_);
            EXPECT_TRUE(isMainThread());
            warnings_.push_back({code, message, percent});
            changed_.notify_all();
        };
    }
    FailureHandler failure() {
        return [this](const RequestError& error) {
            std::lock_guard lock(mutex_);
            EXPECT_TRUE(isMainThread());
            failures_.push_back(error);
            changed_.notify_all();
        };
    }

    // Called on the server's thread: waits (bounded) until count messages were seen.
    bool waitForMessages(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return messages_.size() >= count; });
    }

    std::size_t messageCount() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }
    std::vector<JSON> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    struct Warning {
        std::optional<std::string> code;
        std::optional<std::string> message;
        std::optional<std::int64_t> percentFull;
    };
    std::vector<Warning> warnings() const {
        std::lock_guard lock(mutex_);
        return warnings_;
    }
    std::vector<RequestError> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

private:
    void add(std::vector<JSON>& into, const JSON& value) {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(isMainThread());
        into.push_back(value);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<JSON> messages_;
    std::vector<Warning> warnings_;
    std::vector<RequestError> failures_;
};

// One piece of a chunked body.
std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
}

const std::string streamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

// A scripted stream: the script runs on the server's thread for the one
// connection, after the request was read.
class ScriptedStream : public ::testing::Test {
protected:
    using Script = std::function<void(RawConnection&, const RawRequest&)>;

    void serve(Script script) {
        server = std::make_unique<RawServer>([script = std::move(script)](RawConnection& connection) {
            auto request = connection.readRequest();
            if (!request) return;
            script(connection, *request);
            connection.waitForClose();
        });
        url = std::make_unique<ScopedServiceURL>(server->baseURL());
    }

    // Runs the main queue until the stream failed (stopped, timed out, refused).
    void runUntilFailure() {
        ASSERT_TRUE(RunLoop::runUntil([&] { return !received.failures().empty(); }));
        RunLoop::drain();
        EXPECT_EQ(received.failures().size(), 1u);
    }

    // Declared first: the server's thread and the closures of a request use it.
    Received received;
    std::unique_ptr<RawServer> server;
    std::unique_ptr<ScopedServiceURL> url;
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
};

TEST_F(ScriptedStream, MessagesCutAtEveryByteBoundaryArriveWholeAndInOrder) {
    // A message with a two-byte character, so that some cuts fall inside it.
    auto message = [](std::size_t k) { return R"({"id":)" + std::to_string(k) + R"(,"text":"caf\u00e9 é"})" "\r\n"; };
    const std::size_t length = message(0).size();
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
    auto request = chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(request);
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= length - 1; }));
    request->stop();
    runUntilFailure();
    const auto messages = received.messages();
    ASSERT_EQ(messages.size(), length - 1);
    for (std::size_t cut = 1; cut < length; ++cut) {
        EXPECT_EQ(messages[cut - 1]["id"].integer(), static_cast<std::int64_t>(cut));
        EXPECT_EQ(messages[cut - 1]["text"].string(), "café é");
    }
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, URLError::cancelled);
}

// Keep-alive lines, length lines, stall warnings and ordinary messages, in
// one stream; every streaming wrapper routes them the same way.
const std::vector<std::string> mixedStream = {
    "\r\n",
    "38\r\n",
    R"({"id":1,"warning":"a text member is no stall warning"})" "\r\n",
    "\r\n\r\n",
    R"({"warning":{"code":"FALLING_BEHIND","message":"Your connection is falling behind",)"
    R"("percent_full":60.9}})" "\r\n",
    R"({"warning":{"code":7,"percent_full":"60"}})" "\r\n" R"({"id":2})" "\r\n",
    "42\r\n",
};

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

class StreamRouting : public ScriptedStream, public ::testing::WithParamInterface<int> {};

TEST_P(StreamRouting, KeepAlivesLengthLinesAndStallWarnings) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        for (const auto& piece : mixedStream) connection.send(chunk(piece));
    });
    std::shared_ptr<HTTPRequest> request;
    switch (GetParam()) {
    case 0: request = chirp->postTweetFilters({.track = std::vector<std::string>{"a"}}, received.progress(),
                                              received.stall(), received.failure());
        break;
    case 1: request = chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
        break;
    case 2: request = chirp->streamFirehoseTweets({}, received.progress(), received.stall(), received.failure());
        break;
    case 3: request = chirp->beginUserStream({}, received.progress(), received.stall(), received.failure());
        break;
    default: request = chirp->beginSiteStream({.follow = std::vector<std::string>{"12"}}, received.progress(),
                                              received.stall(), received.failure());
        break;
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 2 && received.warnings().size() >= 2; }));
    request->stop();
    runUntilFailure();
    expectMixedStreamRouting(received);
}

INSTANTIATE_TEST_SUITE_P(EveryStream, StreamRouting, ::testing::Range(0, 5));

TEST_F(ScriptedStream, StallWarningsWithoutAHandlerAreDropped) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        for (const auto& piece : mixedStream) connection.send(chunk(piece));
    });
    auto request = chirp->streamRandomSampleTweets({}, received.progress(), {}, received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 2; }));
    request->stop();
    runUntilFailure();
    EXPECT_EQ(received.messages().size(), 2u);
    EXPECT_TRUE(received.warnings().empty());
}

TEST_F(ScriptedStream, AnErrorStatusFailsOnceAndIsNoMessage) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(httpAnswer(401, "Unauthorized", {"Content-Type: application/json"},
                                   R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})"));
    });
    chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    runUntilFailure();
    EXPECT_TRUE(received.messages().empty());
    const auto failures = received.failures();
    const auto* error = chirpError(failures.front());
    ASSERT_NE(error, nullptr);
    const auto* payload = error->kind.urlResponseErrorPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->status, 401);
    EXPECT_EQ(payload->errorCode, 32);
}

TEST_F(ScriptedStream, StopEndsTheStreamWithOneCancellation) {
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        connection.send(chunk(R"({"id":1})" "\r\n"));
        if (!received.waitForMessages(1)) return;
        // Written after stop: never delivered.
        connection.send(chunk(R"({"id":2})" "\r\n"));
    });
    auto request = chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 1; }));
    request->stop();
    runUntilFailure();
    EXPECT_EQ(received.messageCount(), 1u);
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isCancelled());
}

TEST_F(ScriptedStream, AStreamThatFallsSilentTimesOut) {
    auto clock = std::make_shared<ManualClock>();
    setDispatchClock(clock);
    struct RestoreClock {
        ~RestoreClock() { setDispatchClock(nullptr); }
    } restore;
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        connection.send(chunk(R"({"id":1})" "\r\n"));
    });
    chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 1; }));
    EXPECT_TRUE(received.failures().empty());
    clock->advance(61s);
    runUntilFailure();
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, URLError::timedOut);
}

}  // namespace
}  // namespace qf::test
