// Sessions and tasks over time: identifiers and the task list, delegate
// queues, what keeps the delegate alive, and invalidation.

#include <gtest/gtest.h>

#include <future>

#include "session_fixture.h"
#include "support/loopback/raw_server.h"

namespace qf::test {
namespace {

using Kind = SessionEvent::Kind;
using namespace std::chrono_literals;

// Reads one request, answers it with 200 and the given body, then holds the connection until the
// client closes it, returning the request's target; if no request arrives it returns an empty
// string and sends nothing.
std::string answerOnce(RawConnection& connection, std::string_view body) {
    if (auto request = connection.readRequest()) {
        connection.send(httpAnswer(200, "OK", {}, body));
        connection.waitForClose();
        return request->target;
    }
    return {};
}

// Runs getAllTasks and waits for its answer: every event posted before it has
// been delivered (and let go) by then.
std::vector<std::shared_ptr<URLSessionTask>> barrier(URLSession& session) {
    std::promise<std::vector<std::shared_ptr<URLSessionTask>>> listed;
    auto future = listed.get_future();
    // Capturing listed and session by reference holds because this function does not return before
    // future.get() has yielded the list.
    session.getAllTasks([&](std::vector<std::shared_ptr<URLSessionTask>> tasks) {
        // The callback must run on the session's delegate queue; that is what makes it a barrier
        // behind events queued earlier.
        EXPECT_TRUE(session.delegateQueue()->isCurrent());
        listed.set_value(std::move(tasks));
    });
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
}

// Identifiers start at 1 and follow creation order across data and upload tasks, and a new task
// stays suspended until resumed.
TEST_F(SessionTest, TasksAreNumberedAndListedUntilTheyComplete) {
    RawServer server([](RawConnection& connection) { answerOnce(connection, "x"); });
    auto first = session->dataTask(URLRequest(server.url("/1")));
    auto second = session->uploadTask(URLRequest(server.url("/2"), "POST"), std::string("body"));
    auto third = session->dataTask(URLRequest(server.url("/3")));
    EXPECT_EQ(first->taskIdentifier(), 1u);
    EXPECT_EQ(second->taskIdentifier(), 2u);
    EXPECT_EQ(third->taskIdentifier(), 3u);
    EXPECT_EQ(first->state(), URLSessionTask::State::suspended);
    // The task list includes suspended tasks, in creation order, and agrees whether read directly
    // or through getAllTasks.
    EXPECT_EQ(session->allTasks(), (std::vector{first, second, third}));
    EXPECT_EQ(barrier(*session), (std::vector{first, second, third}));

    // A cancelled task leaves the list at once, and resuming it afterwards neither restarts it nor
    // puts it back.
    second->cancel();
    second->resume();
    EXPECT_EQ(session->allTasks(), (std::vector{first, third}));
    first->resume();
    ASSERT_TRUE(delegate->waitForCompletion(first->taskIdentifier()));
    // Only third remains: it was never resumed, so it stays listed after first completes.
    EXPECT_EQ(barrier(*session), (std::vector{third}));
    // The cancelled task still gets exactly one completion event, though it never reached the
    // server.
    EXPECT_EQ(delegate->count(Kind::complete, second->taskIdentifier()), 1u);
    // Only first opened a connection, so cancelling second before resume kept it off the network.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(SessionTest, InvalidationLetsTheDelegateGo) {
    RawServer server([](RawConnection& connection) { answerOnce(connection, "bye"); });
    auto task = run(URLRequest(server.url("/last")));
    EXPECT_FALSE(delegate->completionError(task->taskIdentifier()));
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(delegate->waitForInvalidation());
    // The barrier makes sure the invalidation event has been delivered and let go before the
    // events are read and the delegate is dropped.
    barrier(*session);
    EXPECT_EQ(delegate->events().back().kind, Kind::invalid);
    EXPECT_FALSE(delegate->events().back().error);

    // After invalidation the session keeps no reference, so dropping the fixture's reference alone
    // frees the delegate.
    std::weak_ptr<RecordingDelegate> watched = delegate;
    delegate.reset();
    EXPECT_TRUE(watched.expired());  // the session, still here, holds nothing
    EXPECT_FALSE(session->delegate());

    // A task made now never runs.
    auto late = session->dataTask(URLRequest(server.url("/late")));
    // A task made after invalidation is never listed; resuming it completes it with cancelled, and
    // the server still saw one connection.
    EXPECT_TRUE(session->allTasks().empty());
    late->resume();
    barrier(*session);
    EXPECT_EQ(late->state(), URLSessionTask::State::completed);
    EXPECT_EQ(late->error()->code, URLError::cancelled);
    EXPECT_EQ(server.connectionCount(), 1u);
    session.reset();
}

// The server never answers, so running stays in flight when the session is invalidated.
TEST_F(SessionTest, InvalidateAndCancelEndsRunningTasksFirst) {
    std::promise<void> received;
    RawServer server([&](RawConnection& connection) {
        if (connection.readRequest()) received.set_value();
        connection.waitForClose();
    });
    auto running = session->dataTask(URLRequest(server.url("/wait")));
    auto suspended = session->dataTask(URLRequest(server.url("/never")));
    running->resume();
    // Waiting for the server to receive the request makes sure the cancellation hits a task that
    // is really running.
    ASSERT_EQ(received.get_future().wait_for(30s), std::future_status::ready);
    session->invalidateAndCancel();
    ASSERT_TRUE(delegate->waitForInvalidation());
    const auto events = delegate->events();
    // Exactly three events: both tasks complete as cancelled, with no response for either, and the
    // invalidation comes last.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::complete);
    EXPECT_EQ(events[0].error->code, URLError::cancelled);
    EXPECT_EQ(events[1].kind, Kind::complete);
    EXPECT_EQ(events[1].error->code, URLError::cancelled);
    EXPECT_EQ(events[2].kind, Kind::invalid);
    EXPECT_EQ(server.connectionCount(), 1u);
}

// Counts its completions in shared state that outlives it.
class FireAndForgetDelegate : public URLSessionDelegate {
public:
    // The promise is shared so the test can read the result after the delegate itself is freed.
    explicit FireAndForgetDelegate(std::shared_ptr<std::promise<std::string>> done)
        : done_(std::move(done)) {}
    void didReceiveData(URLSession&, URLSessionTask&, std::string_view data) override { body_ += data; }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<URLError>& error) override {
        // Fulfils the promise once with either the accumulated body or "error"; a second
        // completion would throw from set_value.
        done_->set_value(error ? "error" : body_);
    }

private:
    std::shared_ptr<std::promise<std::string>> done_;
    std::string body_;
};

TEST(URLSessionOwnershipTest, ARunningTaskKeepsItsDelegateAndSessionAliveUntilItCompletes) {
    std::promise<void> release;
    auto released = release.get_future().share();
    RawServer server([&](RawConnection& connection) {
        if (!connection.readRequest()) return;
        // Holding the answer until release keeps the task running while the test drops its own
        // references.
        released.wait();
        connection.send(httpAnswer(200, "OK", {}, "kept"));
        connection.waitForClose();
    });
    auto done = std::make_shared<std::promise<std::string>>();
    auto delegate = std::make_shared<FireAndForgetDelegate>(done);
    std::weak_ptr<URLSessionDelegate> watchedDelegate = delegate;
    auto session = URLSession::make({}, delegate);
    std::weak_ptr<URLSession> watchedSession = session;
    session->dataTask(URLRequest(server.url("/kept")))->resume();
    delegate.reset();
    session.reset();
    // Neither has an outside owner now, yet both stay alive because the running task holds them.
    EXPECT_FALSE(watchedDelegate.expired());
    EXPECT_FALSE(watchedSession.expired());
    release.set_value();
    auto result = done->get_future();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(result.get(), "kept");
}

TEST(URLSessionQueueTest, TheMainQueueCanBeTheDelegateQueue) {
    RawServer server([](RawConnection& connection) { answerOnce(connection, "main"); });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make({}, delegate, DispatchQueue::main());
    auto task = session->dataTask(URLRequest(server.url("/main")));
    task->resume();
    // On the main queue events arrive only while the run loop is pumped, so runUntil turns it
    // until the first task completes.
    ASSERT_TRUE(RunLoop::runUntil([&] { return delegate->count(Kind::complete, 1) == 1; }));
    EXPECT_EQ(delegate->body(1), "main");
    for (const auto& event : delegate->events()) EXPECT_TRUE(event.onDelegateQueue);
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(RunLoop::runUntil(
        [&] { return !delegate->events().empty() && delegate->events().back().kind == Kind::invalid; }));
}

// Eight tasks share a concurrent queue, yet each task's events must arrive as response first,
// complete last, with chunks in order.
TEST(URLSessionQueueTest, AConcurrentDelegateQueueStillGetsEachTaskInOrder) {
    RawServer server([](RawConnection& connection) {
        // A task may reuse the connection of one that has completed.
        while (connection.readRequest()) {
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // Each chunk is two bytes, one two-digit number: i = 0 sends "2\r\n10\r\n", so the
            // whole body is "1011...29", 40 bytes.
            for (int i = 0; i < 20; ++i) connection.send("2\r\n" + std::to_string(10 + i) + "\r\n");
            connection.send("0\r\n\r\n");
        }
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make({}, delegate, DispatchQueue::global());
    constexpr std::size_t count = 8;
    for (std::size_t i = 0; i < count; ++i) session->dataTask(URLRequest(server.url("/n")))->resume();
    ASSERT_TRUE(delegate->waitForCompletions(count));
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += std::to_string(10 + i);
    for (std::uint64_t id = 1; id <= count; ++id) {
        const auto events = delegate->eventsOf(id);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, Kind::response);
        EXPECT_EQ(events.back().kind, Kind::complete);
        EXPECT_EQ(delegate->body(id), expected);
    }
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(delegate->waitForInvalidation());
}

// A session invalidated as the process ends (an application's last object
// going after its windows) is let go with its delegate, though its last
// event, which holds both, can no longer be delivered.
TEST(URLSessionShutdownTest, ASessionInvalidatedWhenDispatchHasStoppedIsReleased) {
    // The threadsafe style runs the child by re-executing the test binary, so stopping dispatch
    // there leaves this process untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both weak pointers have expired after its own references are
    // dropped.
    EXPECT_EXIT(
        {
            shutdownDispatch();
            auto delegate = std::make_shared<RecordingDelegate>();
            auto session = URLSession::make({}, delegate);
            std::weak_ptr<URLSession> watchedSession = session;
            std::weak_ptr<RecordingDelegate> watchedDelegate = delegate;
            session->invalidateAndCancel();
            session.reset();
            delegate.reset();
            std::exit(watchedSession.expired() && watchedDelegate.expired() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qf::test
