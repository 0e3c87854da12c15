#pragma once

// A URL-session delegate that records every call in order, for tests.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/net/url_session.h"

namespace qf::test {

struct SessionEvent {
    enum class Kind { response, data, sent, complete, invalid };
    Kind kind = Kind::response;
    std::uint64_t task = 0;
    HTTPURLResponse response;
    std::string data;
    std::int64_t bytesSent = 0;
    std::int64_t totalSent = 0;
    std::int64_t totalExpected = 0;
    std::optional<URLError> error;
    bool onDelegateQueue = false;
};

class RecordingDelegate : public URLSessionDelegate {
public:
    void didReceiveResponse(URLSession& session, URLSessionTask& task,
                            const HTTPURLResponse& response) override;
    void didReceiveData(URLSession& session, URLSessionTask& task, std::string_view data) override;
    void didSendBodyData(URLSession& session, URLSessionTask& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend) override;
    void didComplete(URLSession& session, URLSessionTask& task,
                     const std::optional<URLError>& error) override;
    void didBecomeInvalid(URLSession& session, const std::optional<URLError>& error) override;

    // Runs on the delegate queue after each recorded data event.
    std::function<void(URLSessionTask&, std::string_view)> onData;

    // The body bytes of a task among events.
    static std::string bodyIn(const std::vector<SessionEvent>& events, std::uint64_t task);
    // Waits (at most 30 s) until predicate holds over the events (called
    // with the recorder locked: use only its argument).
    bool waitFor(const std::function<bool(const std::vector<SessionEvent>&)>& predicate);
    bool waitForCompletion(std::uint64_t task);
    bool waitForCompletions(std::size_t count);
    bool waitForInvalidation();
    bool waitForBody(std::uint64_t task, const std::string& body);

    std::vector<SessionEvent> events() const;
    std::vector<SessionEvent> eventsOf(std::uint64_t task) const;
    std::size_t count(SessionEvent::Kind kind, std::uint64_t task) const;
    std::string body(std::uint64_t task) const;
    std::optional<URLError> completionError(std::uint64_t task) const;
    std::optional<HTTPURLResponse> response(std::uint64_t task) const;

private:
    void record(URLSession& session, SessionEvent event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SessionEvent> events_;
};

}  // namespace qf::test
