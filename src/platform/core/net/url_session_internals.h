#pragma once

// The state behind URLSession and URLSessionTask, shared by the session, its
// tasks and the transfers on the engine thread (private to the URL session).

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/net/url_session.h"

namespace qf {

class URLTransfer;

namespace net {

// Runs events one at a time, in the order posted, on a dispatch queue (which
// may be concurrent).
//
// On a thread that holds deliveries (the engine thread), a delivery that has
// to be scheduled is handed to its queue only by releaseHeld(), once per
// engine round: the response, data and completion that one round produces
// then wake the delegate queue once instead of once each.
class OrderedDelivery : public std::enable_shared_from_this<OrderedDelivery> {
public:
    explicit OrderedDelivery(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}
    // Any thread.
    void post(Task event);

    // The calling thread holds deliveries from now on.
    static void holdOnThisThread();
    // Hands every delivery the calling thread holds to its queue.
    static void releaseHeld();

private:
    void schedule();
    void drain();  // on queue_
    // The events no queue will run (dispatch is shutting down): they go, and
    // with them what they hold (the session, for its invalidation).
    void dropPending();

    std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    std::deque<Task> pending_;
    bool scheduled_ = false;
};

// The body an upload task sends: bytes, or a file read as it goes out.
struct UploadBody {
    std::shared_ptr<const std::string> bytes;
    std::optional<std::filesystem::path> file;
};

}  // namespace net

struct URLSessionInternals {
    URLSessionConfiguration configuration;
    std::shared_ptr<DispatchQueue> delegateQueue;
    std::shared_ptr<net::OrderedDelivery> delivery;

    mutable std::mutex mutex;
    std::weak_ptr<URLSessionDelegate> delegate;
    std::shared_ptr<URLSessionDelegate> invalidationDelegate;  // from invalidation to didBecomeInvalid
    std::vector<std::shared_ptr<URLSessionTask>> tasks;        // not completed, creation order
    std::uint64_t nextIdentifier = 1;
    bool invalidated = false;
    bool invalidNotified = false;

    static std::shared_ptr<URLSessionTask> makeTask(URLSession& session, URLSessionTask::Kind kind,
                                                    URLRequest request,
                                                    std::shared_ptr<const net::UploadBody> body);
    // Posts didBecomeInvalid; called with mutex held, once.
    void postInvalidation(const std::shared_ptr<URLSession>& session);
};

using TaskEvent = std::function<void(URLSessionDelegate&, URLSession&, URLSessionTask&)>;

struct URLSessionTaskInternals {
    std::weak_ptr<URLSession> session;
    std::uint64_t identifier = 0;
    URLSessionTask::Kind kind = URLSessionTask::Kind::data;
    URLRequest request;
    std::shared_ptr<const net::UploadBody> uploadBody;  // upload tasks only
    std::string caFile;                                 // QUILLFRAME_CA_FILE at creation
    std::string noProxy;                                // hosts that bypass any proxy
    std::chrono::duration<double> idleTimeout{60.0};
    bool madeAfterInvalidation = false;

    mutable std::mutex mutex;
    URLSessionTask::State state = URLSessionTask::State::suspended;
    bool finished = false;   // the completion has been decided
    bool cancelled = false;  // cancel() decided it: later events are dropped
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
    std::shared_ptr<URLSession> runningSession;    // while running
    std::shared_ptr<URLSessionDelegate> delegate;  // while running
    std::shared_ptr<URLTransfer> transfer;         // while on the engine

    static URLSessionTaskInternals& of(URLSessionTask& task) { return *task.d_; }
    static const URLSessionTaskInternals& of(const URLSessionTask& task) { return *task.d_; }
    bool isFinished() const {
        std::lock_guard lock(mutex);
        return finished;
    }

    // Posts a delegate call for a running task; dropped once the task has
    // been cancelled. Any thread.
    static void post(const std::shared_ptr<URLSessionTask>& task, TaskEvent event);
    // Posts the final response (recorded on the task when delivered).
    static void postResponse(const std::shared_ptr<URLSessionTask>& task, HTTPURLResponse response);
    // Decides the task's completion, once: returns false when it was already
    // decided. Takes the task off the engine and its session. Any thread.
    static bool finish(const std::shared_ptr<URLSessionTask>& task, std::optional<URLError> error,
                       bool byCancel = false);
    // Lets go of a running task without telling its delegate (the engine
    // stops at exit). Any thread.
    static void abandon(const std::shared_ptr<URLSessionTask>& task);
};

}  // namespace qf
