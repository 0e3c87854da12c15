#pragma once

// The URL session: HTTP(S) transfers on one engine thread per process (libcurl's
// multi interface), reported to a delegate on the session's delegate queue.
//
// Per task, the delegate hears, in this order and on the delegate queue:
//   didReceiveResponse  once, with the final answer (1xx answers and followed
//                       redirects are skipped);
//   didReceiveData      for each piece of the body as it arrives;
//   didSendBodyData     as the request body goes out (interleaved with the above);
//   didComplete         exactly once, with no error or a URLError.
// After cancel() only didComplete (with URLError::cancelled) follows.
//
// Behaviour: idle time-out (default 60 s without bytes moving), never a total
// time-out; up to 16 redirects, to https only from a task that began on https
// (one to any other address fails the task with
// URLError::secureConnectionRequired before anything goes there); no cookies; answers are decompressed; no
// "Expect: 100-continue"; TLS peers are always verified against the system's
// CA store plus, when the environment variable QUILLFRAME_CA_FILE names a PEM
// file, the certificates in that file (read when a task is made; a file that
// cannot be read fails the task's new TLS connections with
// URLError::secureConnectionFailed). Connections are reused across tasks and
// sessions. A request goes out once: when its answer is lost on a reused
// connection, the task fails with URLError::networkConnectionLost rather than
// sending it again on a new one (each redirect is a request of its own).
// Proxies named by the usual environment variables are honoured, never for
// loopback hosts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/net/url_error.h"
#include "platform/core/net/url_request.h"

namespace qf {

class URLSession;
class URLSessionTask;
struct URLSessionInternals;      // implementation detail
struct URLSessionTaskInternals;  // implementation detail

// Only the session's implementation can make one: it opens the constructors
// below to std::make_shared and to nothing else.
class URLSessionConstructionKey {
    friend struct URLSessionInternals;
    friend class URLSession;
    URLSessionConstructionKey() = default;
};

struct URLSessionConfiguration {
    // Idle time-out for requests that set none.
    std::chrono::duration<double> timeoutIntervalForRequest{60.0};
    // Background mode: set for a background configuration. Transfers still run
    // in this process; upload tasks from files are the ones meant for it.
    std::optional<std::string> identifier;
    std::string sharedContainerIdentifier;

    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration background(std::string identifier);
    bool isBackground() const { return identifier.has_value(); }
};

// Every method runs on the session's delegate queue and has a default that
// does nothing. The session and task references are valid for the call.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    virtual void didReceiveResponse(URLSession& session, URLSessionTask& task,
                                    const HTTPURLResponse& response);
    virtual void didReceiveData(URLSession& session, URLSessionTask& task, std::string_view data);
    virtual void didSendBodyData(URLSession& session, URLSessionTask& task, std::int64_t bytesSent,
                                 std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend);
    virtual void didComplete(URLSession& session, URLSessionTask& task, const std::optional<URLError>& error);
    // After invalidation, once every task has completed; the last call the
    // delegate receives. error is absent for finishTasksAndInvalidate and
    // invalidateAndCancel.
    virtual void didBecomeInvalid(URLSession& session, const std::optional<URLError>& error);
};

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    enum class Kind { data, upload };
    enum class State { running, suspended, canceling, completed };

    URLSessionTask(URLSessionConstructionKey, std::unique_ptr<URLSessionTaskInternals> internals);
    ~URLSessionTask();
    URLSessionTask(const URLSessionTask&) = delete;
    URLSessionTask& operator=(const URLSessionTask&) = delete;

    // Unique within its session, counting from 1 in creation order.
    std::uint64_t taskIdentifier() const;
    Kind kind() const;
    const URLRequest& originalRequest() const;
    State state() const;
    // The final response once it has been delivered to the delegate.
    std::optional<HTTPURLResponse> response() const;
    // The completion error once the task has completed with one.
    std::optional<URLError> error() const;

    // Starts a suspended task; any thread. Does nothing in any other state.
    void resume();
    // Ends the task with URLError::cancelled unless it has already completed;
    // any thread. The delegate then hears only didComplete.
    void cancel();

private:
    friend class URLSession;
    friend struct URLSessionInternals;
    friend struct URLSessionTaskInternals;

    std::unique_ptr<URLSessionTaskInternals> d_;
};

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    // delegate is held weakly: a running task keeps it alive until its
    // didComplete has been delivered, and invalidation until didBecomeInvalid;
    // nothing keeps it alive after that. delegateQueue nullptr: a serial queue of
    // the session's own.
    static std::shared_ptr<URLSession> make(
        URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration(),
        const std::shared_ptr<URLSessionDelegate>& delegate = nullptr,
        std::shared_ptr<DispatchQueue> delegateQueue = nullptr);

    URLSession(URLSessionConstructionKey, std::unique_ptr<URLSessionInternals> internals);
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // New tasks start suspended; call resume(). A task made after invalidation
    // completes with URLError::cancelled when resumed.
    std::shared_ptr<URLSessionTask> dataTask(URLRequest request);
    std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, std::string body);
    // The same, sending bytes shared with the caller (not copied); they must
    // not change until the task has completed.
    std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, std::shared_ptr<const std::string> body);
    std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, std::filesystem::path file);

    // The tasks that have not completed (suspended, running or canceling), in
    // creation order.
    std::vector<std::shared_ptr<URLSessionTask>> allTasks() const;
    // The same list, delivered later on the delegate queue.
    void getAllTasks(std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)> completion);

    // No new tasks; the existing ones go on; didBecomeInvalid follows once the
    // last of them has completed.
    void finishTasksAndInvalidate();
    // No new tasks; every task is cancelled; didBecomeInvalid follows.
    void invalidateAndCancel();

    const URLSessionConfiguration& configuration() const;
    const std::shared_ptr<DispatchQueue>& delegateQueue() const;
    // The delegate while the session still holds it (until invalidation ends).
    std::shared_ptr<URLSessionDelegate> delegate() const;

private:
    friend class URLSessionTask;
    friend struct URLSessionInternals;
    friend struct URLSessionTaskInternals;

    std::unique_ptr<URLSessionInternals> d_;
};

}  // namespace qf
