// What the session sends and how it reports answers: the request on the wire,
// chunked and compressed answers, incremental data, redirects and 1xx answers,
// uploads with progress, many tasks at once and connection reuse.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>

#include <zlib.h>

#include "session_fixture.h"
#include "support/loopback/loopback_server.h"
#include "support/loopback/raw_server.h"
#include "support/temp_home.h"

namespace qf::test {
namespace {

using Kind = SessionEvent::Kind;

// Answers every request on a connection with handler's text, recording the requests.
class RecordingServer {
public:
    using Answer = std::function<std::string(const RawRequest&)>;
    explicit RecordingServer(Answer answer)
        : answer_(std::move(answer)), server_([this](RawConnection& connection) {
              while (auto request = connection.readRequest()) {
                  {
                      std::lock_guard lock(mutex_);
                      requests_.push_back(*request);
                  }
                  if (!connection.send(answer_(*request))) return;
              }
          }) {}

    std::vector<RawRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    const RawServer& raw() const { return server_; }
    std::string url(std::string_view path) const { return server_.url(path); }

private:
    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    RawServer server_;
};

[[maybe_unused]] std::string binaryBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

TEST_F(SessionTest, AnswersAreDeliveredInOrderOnTheDelegateQueue) {
    RecordingServer server([](const RawRequest&) {
        return httpAnswer(200, "OK", {"X-Answer: 42", "Set-Cookie: a=b"}, "hello");
    });
    auto task = run(URLRequest(server.url("/hello")));
    ASSERT_FALSE(delegate->completionError(task->taskIdentifier()));
    const auto events = delegate->eventsOf(task->taskIdentifier());
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, Kind::response);
    EXPECT_EQ(events.back().kind, Kind::complete);
    const auto response = *delegate->response(task->taskIdentifier());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url, server.url("/hello"));
    EXPECT_EQ(response.value("x-answer"), "42");
    EXPECT_EQ(response.expectedContentLength, 5);
    EXPECT_EQ(delegate->body(task->taskIdentifier()), "hello");
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
    EXPECT_EQ(task->response()->statusCode, 200);
    expectAllOnDelegateQueue();
}

}  // namespace
}  // namespace qf::test
