/*
 * Records each session delegate callback as a SessionEvent in arrival order and lets test threads
 * block until that log meets a condition. Every callback fills in one event and passes it to
 * record, which stamps whether the call ran on the session's delegate queue, appends the event
 * under mutex_ and wakes all waiters. waitFor and its wrappers re-check a predicate over the log
 * under the lock on each wake-up and give up after 30 s. The query methods work on a copy taken by
 * events(), so each result is a snapshot that later callbacks do not change.
 */
#include "recording_delegate.h"

#include <algorithm>

namespace qf::test {

void RecordingDelegate::record(URLSession& session, SessionEvent event) {
    // The queue check has to run on the callback's own thread, so it happens here, before the
    // event is stored.
    event.onDelegateQueue = session.delegateQueue()->isCurrent();
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // notify_all wakes every waiter, because several threads may be waiting on different
    // predicates. Notifying after the scope ends means the woken waiters can take the mutex at
    // once.
    changed_.notify_all();
}

void RecordingDelegate::didReceiveResponse(URLSession& session, URLSessionTask& task,
                                           const HTTPURLResponse& response) {
    SessionEvent event;
    event.kind = SessionEvent::Kind::response;
    event.task = task.taskIdentifier();
    event.response = response;
    record(session, std::move(event));
}

void RecordingDelegate::didReceiveData(URLSession& session, URLSessionTask& task, std::string_view data) {
    SessionEvent event;
    event.kind = SessionEvent::Kind::data;
    event.task = task.taskIdentifier();
    // A string_view does not own its bytes, so the event keeps its own copy of the chunk.
    event.data = std::string(data);
    record(session, std::move(event));
    // The hook runs after record has released the lock, so it can call recorder methods or cancel
    // the task without deadlocking. A waiter woken by this event already sees the chunk.
    if (onData) {
        onData(task, data);
    }
}

void RecordingDelegate::didSendBodyData(URLSession& session, URLSessionTask& task, std::int64_t bytesSent,
                                        std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend) {
    SessionEvent event;
    event.kind = SessionEvent::Kind::sent;
    event.task = task.taskIdentifier();
    event.bytesSent = bytesSent;
    event.totalSent = totalBytesSent;
    event.totalExpected = totalBytesExpectedToSend;
    record(session, std::move(event));
}

void RecordingDelegate::didComplete(URLSession& session, URLSessionTask& task,
                                    const std::optional<URLError>& error) {
    SessionEvent event;
    event.kind = SessionEvent::Kind::complete;
    event.task = task.taskIdentifier();
    event.error = error;
    record(session, std::move(event));
}

void RecordingDelegate::didBecomeInvalid(URLSession& session, const std::optional<URLError>& error) {
    // No task is set, so the event keeps task 0; eventsOf filters invalid events out so that they
    // never mix with a task whose identifier is 0.
    SessionEvent event;
    event.kind = SessionEvent::Kind::invalid;
    event.error = error;
    record(session, std::move(event));
}

bool RecordingDelegate::waitFor(const std::function<bool(const std::vector<SessionEvent>&)>& predicate) {
    std::unique_lock lock(mutex_);
    // The predicate is checked once before any wait, so a condition that already holds returns
    // true at once. The call returns false only when 30 s pass with the predicate still false.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return predicate(events_); });
}

bool RecordingDelegate::waitForCompletion(std::uint64_t task) {
    return waitFor([task](const auto& events) {
        return std::any_of(events.begin(), events.end(), [task](const SessionEvent& e) {
            return e.kind == SessionEvent::Kind::complete && e.task == task;
        });
    });
}

// Counts completions of every task together, so it is only meaningful when the test knows how many
// tasks the delegate has seen.
bool RecordingDelegate::waitForCompletions(std::size_t count) {
    return waitFor([count](const auto& events) {
        return static_cast<std::size_t>(std::count_if(
                   events.begin(), events.end(),
                   [](const SessionEvent& e) { return e.kind == SessionEvent::Kind::complete; })) >= count;
    });
}

bool RecordingDelegate::waitForInvalidation() {
    return waitFor([](const auto& events) {
        return std::any_of(events.begin(), events.end(),
                           [](const SessionEvent& e) { return e.kind == SessionEvent::Kind::invalid; });
    });
}

std::vector<SessionEvent> RecordingDelegate::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<SessionEvent> RecordingDelegate::eventsOf(std::uint64_t task) const {
    std::vector<SessionEvent> out;
    // Iterates over a snapshot from events(), so the lock is not held while filtering.
    for (auto& event : events()) {
        if (event.task == task && event.kind != SessionEvent::Kind::invalid) out.push_back(event);
    }
    return out;
}

std::size_t RecordingDelegate::count(SessionEvent::Kind kind, std::uint64_t task) const {
    const auto all = eventsOf(task);
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [kind](const SessionEvent& e) { return e.kind == kind; }));
}

// Joins the data events of one task in arrival order. For example, chunks "ab" then "cd" give
// "abcd".
std::string RecordingDelegate::bodyIn(const std::vector<SessionEvent>& events, std::uint64_t task) {
    std::string out;
    for (const auto& event : events) {
        if (event.kind == SessionEvent::Kind::data && event.task == task) out += event.data;
    }
    return out;
}

std::string RecordingDelegate::body(std::uint64_t task) const { return bodyIn(events(), task); }

bool RecordingDelegate::waitForBody(std::uint64_t task, const std::string& body) {
    // Waits for an exact match. A body that has already grown past the expected text stays
    // unequal, and the wait then times out.
    return waitFor([&](const auto& events) { return bodyIn(events, task) == body; });
}

// Returns nullopt both when the task has not completed and when it completed without an error, so
// callers wait for completion before relying on the result.
std::optional<URLError> RecordingDelegate::completionError(std::uint64_t task) const {
    for (const auto& event : eventsOf(task)) {
        if (event.kind == SessionEvent::Kind::complete) return event.error;
    }
    return std::nullopt;
}

std::optional<HTTPURLResponse> RecordingDelegate::response(std::uint64_t task) const {
    for (const auto& event : eventsOf(task)) {
        if (event.kind == SessionEvent::Kind::response) return event.response;
    }
    return std::nullopt;
}

}  // namespace qf::test
