/*
 * Implements sessions and tasks over the shared engine thread. A task is made suspended and listed
 * in its session; resume() hands a new URLTransfer to CurlEngine, and a task's delegate events are
 * queued through URLSessionTaskInternals::post and postResponse. Each delegate call goes on the
 * session's OrderedDelivery, which runs the calls one at a time, in posting order, on the delegate
 * queue. finish() completes a task and drops it from the list; when an invalidated session's list
 * empties, it queues didBecomeInvalid behind the last didComplete. resume() takes the session's
 * mutex inside the task's, while finish() never holds both.
 */
#include "platform/core/net/url_session.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/core/net/curl_engine.h"
#include "platform/core/net/url_session_internals.h"
#include "platform/core/net/url_transfer.h"

namespace qf {
namespace {

// Read again each time a task is made; unset gives an empty string.
std::string caFileFromEnvironment() {
    const char* path = std::getenv("QUILLFRAME_CA_FILE");
    return path != nullptr ? path : "";
}

// The environment's proxy exceptions, with loopback always among them.
std::string noProxyFromEnvironment() {
    std::string hosts = "127.0.0.1,localhost,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            hosts.insert(0, 1, ',').insert(0, value);
            break;
        }
    }
    return hosts;
}

// The counter is atomic and shared by every session, so concurrent makes get distinct labels; the
// first label ends in ".1".
std::string newQueueLabel() {
    static std::atomic<std::uint64_t> counter{0};
    return "com.brindlewick.quillFrame.urlsession." + std::to_string(++counter);
}

}  // namespace

// ---- OrderedDelivery

namespace {

// Whether the calling thread holds deliveries, and those it holds.
thread_local bool tHoldsDeliveries = false;
// Filled by post() while tHoldsDeliveries is set; releaseHeld() schedules the entries and empties
// the list.
thread_local std::vector<std::shared_ptr<net::OrderedDelivery>> tHeldDeliveries;

}  // namespace

// Only the post that finds no drain scheduled goes on to schedule one; later posts join pending_
// and run in that drain, which keeps posting order.
void net::OrderedDelivery::post(Task event) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(event));
        if (scheduled_) {
            return;  // the drain to come runs it
        }
        scheduled_ = true;
    }
    // A holding thread leaves the scheduling to releaseHeld(), so its events queue up but none
    // runs before then.
    if (tHoldsDeliveries) {
        tHeldDeliveries.push_back(shared_from_this());
    } else {
        schedule();
    }
}

void net::OrderedDelivery::holdOnThisThread() { tHoldsDeliveries = true; }

void net::OrderedDelivery::releaseHeld() {
    if (tHeldDeliveries.empty()) {
        return;
    }
    std::vector<std::shared_ptr<OrderedDelivery>> held;
    // Swapped out first so that posts made while scheduling land in a fresh list. Each delivery
    // appears here at most once, because only the post that set scheduled_ adds it.
    held.swap(tHeldDeliveries);
    for (const auto& delivery : held) {
        delivery->schedule();
    }
}

void net::OrderedDelivery::schedule() {
    // The shared pointer captured by both functions keeps the delivery alive until the queue has
    // run one of them.
    auto self = shared_from_this();
    queue_->async(unlessDropped([self] { self->drain(); }, [self] { self->dropPending(); }));
}

// Clears pending_ and scheduled_ together, so the next post schedules a new drain.
void net::OrderedDelivery::dropPending() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(pending_);
        scheduled_ = false;
    }
    // Destroyed here, outside the lock: an event's destructor may post more.
}

void net::OrderedDelivery::drain() {
    // On the delegate queue.
    for (;;) {
        Task event;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                // Cleared under the same lock as the empty check, so a post arriving after this
                // sees scheduled_ false and schedules again; no event is stranded.
                scheduled_ = false;
                return;
            }
            event = std::move(pending_.front());
            pending_.pop_front();
        }
        // Run outside the lock so that an event can post more events without deadlock.
        event();
    }
}

// ---- Delegate defaults

void URLSessionDelegate::didReceiveResponse(URLSession&, URLSessionTask&, const HTTPURLResponse&) {}
void URLSessionDelegate::didReceiveData(URLSession&, URLSessionTask&, std::string_view) {}
void URLSessionDelegate::didSendBodyData(URLSession&, URLSessionTask&, std::int64_t, std::int64_t,
                                         std::int64_t) {}
void URLSessionDelegate::didComplete(URLSession&, URLSessionTask&, const std::optional<URLError>&) {}
void URLSessionDelegate::didBecomeInvalid(URLSession&, const std::optional<URLError>&) {}

URLSessionConfiguration URLSessionConfiguration::background(std::string identifier) {
    URLSessionConfiguration configuration;
    configuration.identifier = std::move(identifier);
    return configuration;
}

// ---- Session state

void URLSessionInternals::postInvalidation(const std::shared_ptr<URLSession>& session) {
    // Called with the session's mutex held. invalidNotified limits this to one call. The delegate
    // pointer is cleared, so delegate() returns null from here on, while invalidationDelegate,
    // moved into the event, holds the delegate until didBecomeInvalid has run.
    invalidNotified = true;
    delegate.reset();
    delivery->post([session, last = std::move(invalidationDelegate)] {
        // On the delegate queue.
        if (last) {
            last->didBecomeInvalid(*session, std::nullopt);
        }
    });
}

// ---- Task state

void URLSessionTaskInternals::post(const std::shared_ptr<URLSessionTask>& task, TaskEvent event) {
    // Session and delegate are copied under the task's lock; a finished task posts nothing more.
    auto& state = of(*task);
    std::shared_ptr<URLSession> session;
    std::shared_ptr<URLSessionDelegate> delegate;
    {
        std::lock_guard lock(state.mutex);
        if (state.finished) {
            return;
        }
        session = state.runningSession;
        delegate = state.delegate;
    }
    if (!session || !delegate) {
        return;
    }
    session->d_->delivery->post([task, session, delegate, event = std::move(event)] {
        // On the delegate queue.
        {
            // Checked again when the event runs, so after cancel() the events already queued are
            // skipped and only didComplete reaches the delegate.
            std::lock_guard lock(of(*task).mutex);
            if (of(*task).cancelled) {
                return;
            }
        }
        event(*delegate, *session, *task);
    });
}

void URLSessionTaskInternals::postResponse(const std::shared_ptr<URLSessionTask>& task,
                                           HTTPURLResponse response) {
    // The response is stored only as it is delivered, so response() stays empty until the delegate
    // has seen it.
    post(task, [response = std::move(response)](URLSessionDelegate& delegate, URLSession& session,
                                                URLSessionTask& target) {
        {
            std::lock_guard lock(of(target).mutex);
            of(target).response = response;
        }
        delegate.didReceiveResponse(session, target, response);
    });
}

// Completes a task once: the first call returns true, and later calls return false and do nothing.
// Works for tasks that were never resumed as well as for running ones.
bool URLSessionTaskInternals::finish(const std::shared_ptr<URLSessionTask>& task,
                                     std::optional<URLError> error, bool byCancel) {
    auto& state = of(*task);
    std::shared_ptr<URLSession> session;
    std::shared_ptr<URLSessionDelegate> delegate;
    std::shared_ptr<URLTransfer> transfer;
    {
        std::lock_guard lock(state.mutex);
        if (state.finished) {
            return false;
        }
        state.finished = true;
        state.cancelled = byCancel;
        if (byCancel) {
            state.state = URLSessionTask::State::canceling;
        }
        session = std::move(state.runningSession);
        delegate = std::move(state.delegate);
        transfer = std::move(state.transfer);
        // A task that was never resumed has no runningSession, so the weak link to its session is
        // used instead.
        if (!session) {  // never resumed
            session = state.session.lock();
        }
    }
    if (transfer) {
        net::CurlEngine::shared().remove(std::move(transfer));
    }
    // Runs on the delegate queue, or at once when there is no session. It sets state and error
    // before didComplete, so the delegate can read both from the task.
    auto complete = [task, error = std::move(error)](URLSessionDelegate* delegate, URLSession* session) {
        {
            std::lock_guard lock(of(*task).mutex);
            of(*task).state = URLSessionTask::State::completed;
            of(*task).error = error;
        }
        if (delegate != nullptr && session != nullptr) {
            delegate->didComplete(*session, *task, error);
        }
    };
    if (!session) {
        // With the session gone, the task completes on the calling thread and no delegate call is
        // made.
        complete(nullptr, nullptr);
        return true;
    }
    auto& owner = *session->d_;
    std::lock_guard lock(owner.mutex);
    if (!delegate) {
        // A task that was never resumed has no delegate of its own, so the session's delegate is
        // used if it is still alive.
        delegate = owner.delegate.lock();
    }
    const auto at = std::find(owner.tasks.begin(), owner.tasks.end(), task);
    if (at != owner.tasks.end()) {
        owner.tasks.erase(at);
    }
    // Posted under the session's lock, so that didBecomeInvalid follows every completion.
    owner.delivery->post([complete, session, delegate] { complete(delegate.get(), session.get()); });
    // Removing the last task of an invalidated session queues didBecomeInvalid behind this
    // didComplete.
    if (owner.invalidated && !owner.invalidNotified && owner.tasks.empty()) {
        owner.postInvalidation(session);
    }
    return true;
}

// Marks the task completed without posting didComplete or calling the engine's remove; the
// transfer reference is only dropped, and a running task leaves its session's list. A finished
// task is left as it is.
void URLSessionTaskInternals::abandon(const std::shared_ptr<URLSessionTask>& task) {
    auto& state = of(*task);
    std::shared_ptr<URLSession> session;
    std::shared_ptr<URLSessionDelegate> delegate;
    std::shared_ptr<URLTransfer> transfer;
    {
        std::lock_guard lock(state.mutex);
        if (state.finished) {
            return;
        }
        state.finished = true;
        state.state = URLSessionTask::State::completed;
        session = std::move(state.runningSession);
        delegate = std::move(state.delegate);
        transfer = std::move(state.transfer);
    }
    if (session) {
        std::lock_guard lock(session->d_->mutex);
        auto& tasks = session->d_->tasks;
        tasks.erase(std::remove(tasks.begin(), tasks.end(), task), tasks.end());
    }
}

// ---- URLSessionTask

URLSessionTask::URLSessionTask(URLSessionConstructionKey, std::unique_ptr<URLSessionTaskInternals> internals)
    : d_(std::move(internals)) {}

URLSessionTask::~URLSessionTask() = default;

std::uint64_t URLSessionTask::taskIdentifier() const { return d_->identifier; }
URLSessionTask::Kind URLSessionTask::kind() const { return d_->kind; }
const URLRequest& URLSessionTask::originalRequest() const { return d_->request; }

// Each getter takes the task's mutex because finish() and the delegate queue write these fields
// from other threads.
URLSessionTask::State URLSessionTask::state() const {
    std::lock_guard lock(d_->mutex);
    return d_->state;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(d_->mutex);
    return d_->response;
}

std::optional<URLError> URLSessionTask::error() const {
    std::lock_guard lock(d_->mutex);
    return d_->error;
}

// Only a suspended, unfinished task starts. The session's delegate is locked into a strong pointer
// here, which keeps it alive until finish() moves it out.
void URLSessionTask::resume() {
    auto self = shared_from_this();
    auto session = d_->session.lock();
    std::shared_ptr<URLTransfer> transfer;
    {
        std::lock_guard lock(d_->mutex);
        if (d_->state != State::suspended || d_->finished) {
            return;
        }
        if (session && !d_->madeAfterInvalidation) {
            d_->state = State::running;
            d_->runningSession = session;
            {
                std::lock_guard sessionLock(session->d_->mutex);
                d_->delegate = session->d_->delegate.lock();
            }
            transfer = std::make_shared<URLTransfer>(self);
            d_->transfer = transfer;
        }
    }
    // No transfer means the session is gone or the task was made after invalidation; either way
    // the task completes with cancelled.
    if (!transfer) {
        URLSessionTaskInternals::finish(
            self, URLError::make(URLError::cancelled, d_->request.url, "the session is invalid"));
        return;
    }
    net::CurlEngine::shared().add(std::move(transfer));
}

void URLSessionTask::cancel() {
    // Goes through finish with byCancel set, so a task that has already completed is left as it
    // is.
    URLSessionTaskInternals::finish(shared_from_this(), URLError::make(URLError::cancelled, d_->request.url),
                                    true);
}

// ---- URLSession

URLSession::URLSession(URLSessionConstructionKey, std::unique_ptr<URLSessionInternals> internals)
    : d_(std::move(internals)) {}

URLSession::~URLSession() = default;

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             const std::shared_ptr<URLSessionDelegate>& delegate,
                                             std::shared_ptr<DispatchQueue> delegateQueue) {
    auto internals = std::make_unique<URLSessionInternals>();
    internals->configuration = std::move(configuration);
    internals->delegateQueue =
        delegateQueue ? std::move(delegateQueue) : DispatchQueue::serial(newQueueLabel());
    internals->delivery = std::make_shared<net::OrderedDelivery>(internals->delegateQueue);
    internals->delegate = delegate;
    return std::make_shared<URLSession>(URLSessionConstructionKey{}, std::move(internals));
}

std::shared_ptr<URLSessionTask> URLSessionInternals::makeTask(URLSession& session, URLSessionTask::Kind kind,
                                                              URLRequest request,
                                                              std::shared_ptr<const net::UploadBody> body) {
    auto& d_ = session.d_;
    auto internals = std::make_unique<URLSessionTaskInternals>();
    internals->session = session.weak_from_this();
    internals->kind = kind;
    internals->uploadBody = std::move(body);
    internals->caFile = caFileFromEnvironment();
    internals->noProxy = noProxyFromEnvironment();
    // Fixed when the task is made: the request's value, or the configuration's when the request
    // sets none.
    internals->idleTimeout = request.timeoutInterval.value_or(d_->configuration.timeoutIntervalForRequest);
    internals->request = std::move(request);
    auto* state = internals.get();
    auto task = std::make_shared<URLSessionTask>(URLSessionConstructionKey{}, std::move(internals));
    std::lock_guard lock(d_->mutex);
    state->identifier = d_->nextIdentifier++;
    // A task made after invalidation is not listed, so it cannot hold back didBecomeInvalid;
    // resume() completes it with cancelled.
    if (d_->invalidated) {
        state->madeAfterInvalidation = true;
    } else {
        d_->tasks.push_back(task);
    }
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(URLRequest request) {
    return URLSessionInternals::makeTask(*this, URLSessionTask::Kind::data, std::move(request), nullptr);
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, std::string body) {
    return uploadTask(std::move(request), std::make_shared<const std::string>(std::move(body)));
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request,
                                                       std::shared_ptr<const std::string> body) {
    auto upload = std::make_shared<net::UploadBody>();
    upload->bytes = std::move(body);
    return URLSessionInternals::makeTask(*this, URLSessionTask::Kind::upload, std::move(request),
                                         std::move(upload));
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, std::filesystem::path file) {
    auto upload = std::make_shared<net::UploadBody>();
    upload->file = std::move(file);
    return URLSessionInternals::makeTask(*this, URLSessionTask::Kind::upload, std::move(request),
                                         std::move(upload));
}

std::vector<std::shared_ptr<URLSessionTask>> URLSession::allTasks() const {
    std::lock_guard lock(d_->mutex);
    return d_->tasks;
}

void URLSession::getAllTasks(std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)> completion) {
    // The list is taken at the time of the call, not when the completion runs.
    d_->delivery->post([tasks = allTasks(), completion = std::move(completion)] {
        // On the delegate queue.
        completion(tasks);
    });
}

void URLSession::finishTasksAndInvalidate() {
    std::lock_guard lock(d_->mutex);
    if (d_->invalidated) {
        return;
    }
    d_->invalidated = true;
    d_->invalidationDelegate = d_->delegate.lock();
    // With tasks left, finish() posts the invalidation once the last of them leaves the list.
    if (d_->tasks.empty()) {
        d_->postInvalidation(shared_from_this());
    }
}

void URLSession::invalidateAndCancel() {
    finishTasksAndInvalidate();
    // The session is invalidated first, so no new task joins the list. cancel runs on a copy
    // outside the session's lock, because finish() takes that same non-recursive mutex.
    for (const auto& task : allTasks()) {
        task->cancel();
    }
}

const URLSessionConfiguration& URLSession::configuration() const { return d_->configuration; }

const std::shared_ptr<DispatchQueue>& URLSession::delegateQueue() const { return d_->delegateQueue; }

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
    std::lock_guard lock(d_->mutex);
    return d_->delegate.lock();
}

}  // namespace qf
