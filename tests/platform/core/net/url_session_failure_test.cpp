// How transfers fail: the idle time-out (on the dispatch clock), servers that
// close or reset, refused ports, bad URLs, and cancelling at every stage.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "session_fixture.h"
#include "support/loopback/raw_server.h"
#include "support/manual_clock_scope.h"

namespace qf::test {
namespace {

using Kind = SessionEvent::Kind;
using namespace std::chrono_literals;

// One-shot signal between a server thread and the test.
class Signal {
public:
    // call_once lets several connections or callbacks raise the same signal: a second set_value on
    // a promise throws future_error.
    void raise() {
        std::call_once(once_, [this] { promise_.set_value(); });
    }
    // Returns false if the signal is not raised within 30 s. The shared future lets any number of
    // threads wait.
    bool wait() { return future_.wait_for(30s) == std::future_status::ready; }

private:
    std::once_flag once_;
    std::promise<void> promise_;
    // promise_ is declared before future_, so it is already constructed when this initializer
    // calls get_future on it.
    std::shared_future<void> future_ = promise_.get_future().share();
};

class FailureTest : public SessionTest {
protected:
    // Lets every event of the session reach the delegate: didBecomeInvalid
    // comes after every completion.
    void settle() {
        session->finishTasksAndInvalidate();
        // A fatal assertion in a helper only returns from settle, so callers must not rely on the
        // test stopping here.
        ASSERT_TRUE(delegate->waitForInvalidation());
    }
};

TEST_F(FailureTest, ASilentServerTimesOutAfterTheIdleInterval) {
    // The time-out is driven by advancing time.clock in steps rather than by sleeping.
    ManualClockScope time;
    // The same 5 s idle limit is set once on the request and once on the session configuration,
    // and both must behave alike.
    for (const bool perRequest : {true, false}) {
        SCOPED_TRACE(perRequest ? "request time-out" : "session time-out");
        Signal received;
        RawServer server([&](RawConnection& connection) {
            if (connection.readRequest()) received.raise();
            connection.waitForClose();
        });
        auto configuration = URLSessionConfiguration::defaultConfiguration();
        URLRequest request(server.url("/silent"));
        if (perRequest) {
            request.timeoutInterval = 5s;
        } else {
            configuration.timeoutIntervalForRequest = 5s;
        }
        // The fixture's session has a default configuration, so a second session is built to carry
        // the session-level time-out.
        auto recorder = std::make_shared<RecordingDelegate>();
        auto timed = URLSession::make(configuration, recorder);
        auto task = timed->dataTask(request);
        task->resume();
        // The clock moves only after the server has read the request, so both steps below count
        // against a transfer that is already waiting for an answer.
        ASSERT_TRUE(received.wait());
        time.clock->advance(4s);
        // After 4 of the 5 s nothing has completed. The next 1 s step reaches exactly 5 s, and
        // that step alone must trigger the time-out.
        EXPECT_EQ(recorder->count(Kind::complete, task->taskIdentifier()), 0u);
        time.clock->advance(1s);
        ASSERT_TRUE(recorder->waitForCompletion(task->taskIdentifier()));
        const auto error = recorder->completionError(task->taskIdentifier());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLError::timedOut);
        EXPECT_EQ(error->localizedDescription(), "The request timed out.");
        EXPECT_EQ(error->failingURL, server.url("/silent"));
        // The server never answered, so no response event may have been delivered before the
        // failure.
        EXPECT_EQ(recorder->count(Kind::response, task->taskIdentifier()), 0u);
    }
}

TEST_F(FailureTest, DataMovingRestartsTheIdleIntervalAndThereIsNoTotalTimeOut) {
    ManualClockScope time;
    Signal second;
    Signal third;
    RawServer server([&](RawConnection& connection) {
        if (!connection.readRequest()) return;
        // The header promises 6 body bytes but only "ab" is sent; the rest comes in 2-byte steps
        // when the test raises each signal.
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab");
        if (!second.wait()) return;
        connection.send("cd");
        if (!third.wait()) return;
        connection.send("ef");
        connection.waitForClose();
    });
    URLRequest request(server.url("/trickle"));
    request.timeoutInterval = 5s;
    auto task = session->dataTask(request);
    task->resume();
    const auto id = task->taskIdentifier();
    ASSERT_TRUE(delegate->waitForBody(id, "ab"));
    // Each advance is 4 s, below the 5 s limit. The total of 8 s exceeds it, so the task would
    // fail here if the limit covered the whole transfer.
    time.clock->advance(4s);
    second.raise();
    ASSERT_TRUE(delegate->waitForBody(id, "abcd"));
    time.clock->advance(4s);  // 8 s since the start, 4 s since data last moved
    third.raise();
    // "ef" completes the 6 bytes that Content-Length announced, so the task is expected to end
    // without an error.
    ASSERT_TRUE(delegate->waitForCompletion(id));
    EXPECT_FALSE(delegate->completionError(id));
    EXPECT_EQ(delegate->body(id), "abcdef");
}

struct AbruptCase {
    const char* name;
    std::function<void(RawConnection&)> serve;
};

TEST_F(FailureTest, AConnectionLostMidwayFailsWithConnectionLost) {
    const std::vector<AbruptCase> cases = {
        {"closed before answering", [](RawConnection& c) { c.close(); }},
        {"reset before answering", [](RawConnection& c) { c.reset(); }},
        {"closed inside the body",
         [](RawConnection& c) {
             // Content-Length says 100 but only 3 body bytes arrive before the close, and that
             // short body is expected to count as a lost connection.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
             c.close();
         }},
        {"reset inside a chunked body",
         [](RawConnection& c) {
             // One 3-byte chunk is sent and then the connection is reset without the terminating
             // zero-size chunk.
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
             c.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures c by reference, which works because the server is destroyed at the
        // end of each iteration, before c changes.
        RawServer server([&](RawConnection& connection) {
            if (connection.readRequest()) c.serve(connection);
        });
        auto task = run(URLRequest(server.url("/abrupt")));
        const auto error = delegate->completionError(task->taskIdentifier());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLError::networkConnectionLost) << error->detail;
        // Exactly one completion is expected even though the failure may be noticed more than once
        // on the connection.
        EXPECT_EQ(delegate->count(Kind::complete, task->taskIdentifier()), 1u);
    }
}

struct LostAnswerCase {
    const char* name;
    const char* method;
    std::optional<std::string> body;  // sent as an upload task's bytes when set
    bool reset;                       // the connection ends with RST rather than FIN
};

TEST_F(FailureTest, ARequestWhoseAnswerIsLostOnAReusedConnectionIsNotSentAgain) {
    // A request goes out once: one signed with a nonce would be refused the
    // second time, and one that changed something has done so already.
    const std::vector<LostAnswerCase> cases = {
        {"GET, closed", "GET", std::nullopt, false},
        {"POST with a body, closed", "POST", std::string(3000, 'b'), false},
        {"POST with a body, reset", "POST", std::string("command=FINALIZE"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<RawRequest> received;
        RawServer server([&](RawConnection& connection) {
            // The first request of a connection is answered and the
            // connection kept; the next one is read and left unanswered.
            for (bool first = true;; first = false) {
                // readRequest gives an empty result once the connection has ended, which ends the
                // handler.
                auto request = connection.readRequest();
                if (!request) return;
                {
                    std::lock_guard lock(mutex);
                    received.push_back(*request);
                }
                // The first request on a connection is answered and the connection kept open, so
                // the client can reuse it for the next request.
                if (first) {
                    connection.send(httpAnswer(200, "OK", {}, "first"));
                    continue;
                }
                if (c.reset) {
                    connection.reset();
                } else {
                    connection.close();
                }
                return;
            }
        });
        // This request only opens a connection and leaves it idle, so that the next task is sent
        // on the reused connection.
        auto opening = run(URLRequest(server.url("/first")));
        ASSERT_FALSE(delegate->completionError(opening->taskIdentifier()));

        URLRequest request(server.url("/second"), c.method);
        // An upload task carries the body when the case has one; otherwise a plain data task is
        // used.
        auto task = c.body ? session->uploadTask(request, *c.body) : session->dataTask(request);
        task->resume();
        ASSERT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
        const auto error = delegate->completionError(task->taskIdentifier());
        ASSERT_TRUE(error) << delegate->body(task->taskIdentifier());
        EXPECT_EQ(error->code, URLError::networkConnectionLost) << error->detail;
        EXPECT_EQ(error->failingURL, server.url("/second"));
        EXPECT_EQ(delegate->count(Kind::response, task->taskIdentifier()), 0u);

        // Nothing more arrived, on any connection.
        std::lock_guard lock(mutex);
        // Exactly two requests across all connections: a retry of /second on a fresh connection
        // would add a third.
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].target, "/second");
        // For the GET case without a body, value_or gives the empty body the server should have
        // read.
        EXPECT_EQ(received[1].body, c.body.value_or(""));
    }
}

TEST_F(FailureTest, ARefusedPortFailsWithCannotConnect) {
    RefusingPort port;
    // run waits for completion, so the error is final by the time it is read.
    auto task = run(URLRequest(port.url("/nothing")));
    const auto error = delegate->completionError(task->taskIdentifier());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::cannotConnectToHost) << error->detail;
    EXPECT_EQ(error->localizedDescription(), "Could not connect to the server.");
}

TEST_F(FailureTest, AHostNameThatCannotResolveFailsWithHostNotFound) {
    // An empty label: the resolver refuses the name itself, without asking
    // any name server, so the test needs no network.
    auto task = run(URLRequest("http://qf..invalid/nothing"));
    const auto error = delegate->completionError(task->taskIdentifier());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::cannotFindHost) << error->detail;
    EXPECT_EQ(error->localizedDescription(), "A server with the specified host name could not be found.");
}

TEST_F(FailureTest, BadURLsFailBeforeAnythingIsSent) {
    // The cases cover an empty string, text without a scheme, unsupported schemes, a missing host,
    // a space inside the host and an unclosed IPv6 bracket.
    for (const std::string url : {"", "not a url", "ftp://127.0.0.1/file", "file:///etc/passwd", "http://",
                                  "http://exa mple.com/", "https://[::1/x"}) {
        SCOPED_TRACE(url);
        auto task = run(URLRequest(url));
        const auto error = delegate->completionError(task->taskIdentifier());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLError::badURL) << error->detail;
        // failingURL must echo the input exactly, including the empty string.
        EXPECT_EQ(error->failingURL, url);
        EXPECT_EQ(delegate->count(Kind::response, task->taskIdentifier()), 0u);
    }
    // The URL is well formed but the method contains a space and a path, which would change the
    // request line. The test expects it to fail with badURL like the bad URLs above.
    URLRequest badMethod("http://127.0.0.1:1/x", "GET /evil");
    auto task = run(badMethod);
    ASSERT_TRUE(delegate->completionError(task->taskIdentifier()));
    EXPECT_EQ(delegate->completionError(task->taskIdentifier())->code, URLError::badURL);
}

TEST(URLErrorTest, EveryCodeHasItsOwnReadableDescription) {
    const std::vector<int> codes = {URLError::unknown,
                                    URLError::cancelled,
                                    URLError::badURL,
                                    URLError::timedOut,
                                    URLError::cannotFindHost,
                                    URLError::cannotConnectToHost,
                                    URLError::networkConnectionLost,
                                    URLError::secureConnectionRequired,
                                    URLError::secureConnectionFailed,
                                    URLError::serverCertificateUntrusted};
    std::set<std::string> texts;
    for (const int code : codes) {
        // Each code is made with a URL so that the description and the URL travel together.
        const auto error = URLError::make(code, "https://example.invalid/");
        EXPECT_EQ(error.code, code);
        EXPECT_FALSE(error.localizedDescription().empty());
        texts.insert(error.localizedDescription());
    }
    // One description per code: equal texts would collapse in the set and make it smaller than the
    // list.
    EXPECT_EQ(texts.size(), codes.size());
    // Made without a URL, the cancelled error describes itself as just "cancelled".
    EXPECT_EQ(URLError::make(URLError::cancelled).localizedDescription(), "cancelled");
    // Checked at compile time, so a URLError that no longer converts stops the build instead of
    // failing at run time.
    static_assert(ConvertibleToPlatformError<URLError>);
    const PlatformError general = toPlatformError(URLError::make(URLError::timedOut, "http://x/"));
    EXPECT_EQ(general.domain, URLError::domain);
    EXPECT_EQ(general.code, URLError::timedOut);
    EXPECT_EQ(general.localizedDescription, "The request timed out.");
    // any_cast throws bad_any_cast unless the stored value is exactly a std::string.
    EXPECT_EQ(std::any_cast<std::string>(general.userInfo.at(std::string(URLError::failingURLKey))),
              "http://x/");
    EXPECT_TRUE(URLError::make(URLError::cancelled).isCancelled());
}

TEST_F(FailureTest, CancelBeforeResumeCompletesOnceAndSendsNothing) {
    RawServer server([](RawConnection& connection) { connection.waitForClose(); });
    auto task = session->dataTask(URLRequest(server.url("/never")));
    // Cancelling twice before resume, and resuming afterwards, must still produce one completion
    // and no connection.
    task->cancel();
    task->cancel();
    task->resume();
    // settle waits for invalidation, which comes after every completion, so any late duplicate
    // event would already be in the log.
    settle();
    const auto events = delegate->eventsOf(task->taskIdentifier());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::complete);
    ASSERT_TRUE(events[0].error);
    EXPECT_EQ(events[0].error->code, URLError::cancelled);
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
    EXPECT_EQ(task->error()->code, URLError::cancelled);
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(FailureTest, CancelWhileWaitingForTheAnswerClosesTheConnection) {
    Signal received;
    Signal closed;
    RawServer server([&](RawConnection& connection) {
        if (connection.readRequest()) received.raise();
        connection.waitForClose();
        // The signal is raised only after the server sees the close, which proves that cancelling
        // closed the socket.
        closed.raise();
    });
    auto task = session->dataTask(URLRequest(server.url("/wait")));
    task->resume();
    ASSERT_TRUE(received.wait());
    task->cancel();
    ASSERT_TRUE(closed.wait());
    // A second cancel after completion must not add a second completion; the size check below
    // catches one.
    task->cancel();
    settle();
    const auto events = delegate->eventsOf(task->taskIdentifier());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::complete);
    EXPECT_EQ(events[0].error->code, URLError::cancelled);
    EXPECT_EQ(events[0].error->failingURL, server.url("/wait"));
}

TEST_F(FailureTest, CancelDuringTheAnswerStopsDeliveryAtOnce) {
    Signal moreAllowed;
    RawServer server([&](RawConnection& connection) {
        if (!connection.readRequest()) return;
        // 100000 body bytes are announced but only "first piece" is sent until the delegate
        // releases the rest.
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst piece");
        if (moreAllowed.wait()) {
            connection.send(std::string(50000, 'x'));
        }
        connection.waitForClose();
    });
    auto task = session->dataTask(URLRequest(server.url("/long")));
    // The hook is set before resume so that it is in place for the very first data callback.
    delegate->onData = [&](URLSessionTask& cancelling, std::string_view) {
        // On the delegate queue.
        cancelling.cancel();
        // More data is released only after the cancel, so any data event for those 50000 bytes
        // would show that delivery went on after cancelling.
        moreAllowed.raise();
    };
    task->resume();
    ASSERT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
    settle();
    const auto events = delegate->eventsOf(task->taskIdentifier());
    // Exactly response, one data event and the cancelled completion; nothing sent after the cancel
    // may appear.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::response);
    EXPECT_EQ(events[1].kind, Kind::data);
    EXPECT_EQ(events[2].kind, Kind::complete);
    EXPECT_EQ(events[2].error->code, URLError::cancelled);
}

TEST_F(FailureTest, CancelAfterCompletionChangesNothing) {
    RawServer server([](RawConnection& connection) {
        if (connection.readRequest()) connection.send(httpAnswer(200, "OK", {}, "done"));
        connection.waitForClose();
    });
    auto task = run(URLRequest(server.url("/done")));
    // The task is already complete, so this cancel must leave its state, its error and the
    // recorded completion unchanged.
    task->cancel();
    settle();
    EXPECT_EQ(delegate->count(Kind::complete, task->taskIdentifier()), 1u);
    EXPECT_FALSE(delegate->completionError(task->taskIdentifier()));
    EXPECT_FALSE(task->error());
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
}

}  // namespace
}  // namespace qf::test
