#include "platform/core/dispatch_runtime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qf::detail {
namespace {

constexpr auto kShutdownGrace = std::chrono::seconds(10);
// How long a worker that runs out of work looks out for more before it sleeps.
// Work comes in chains (a request's body is parsed here while its caller waits
// for the answer): a watching worker takes the next link at once, where a
// sleeping one is woken only after tens of microseconds on many machines.
constexpr auto kWatchForWork = std::chrono::microseconds(500);
// The nice value of background workers: the scheduler gives an ordinary
// thread about ten times their share of a busy processor. Lower still
// (SCHED_IDLE, nice 19) and a machine kept busy by other programs starved an
// export that a send was waiting for.
constexpr int kBackgroundNice = 10;

// Set once the machinery has been torn down at exit; later submissions are
// dropped instead of touching destroyed objects.
std::atomic<bool> gTornDown{false};

thread_local const DispatchQueue* tCurrentQueue = nullptr;

struct Runtime;
std::atomic<Runtime*> gRuntime{nullptr};

struct Runtime {
    ThreadPool pool;
    ThreadPool background{ThreadPool::Workers::background};
    Scheduler scheduler;

    Runtime() { gRuntime.store(this); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime() { stop(); }

    void stop() {
        gTornDown.store(true);
        scheduler.shutdown();
        pool.dropPending();
        background.dropPending();
        pool.joinWorkers();
        background.joinWorkers();
    }
};

Runtime* runtime() {
    if (gTornDown.load()) {
        return nullptr;
    }
    static Runtime instance;
    return &instance;
}

}  // namespace

}  // namespace qf::detail

namespace qf {

void lowerThreadPriority() {
    const auto thread = static_cast<id_t>(::gettid());
    // A process niced further already keeps its own value.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current >= detail::kBackgroundNice) return;
    ::setpriority(PRIO_PROCESS, thread, detail::kBackgroundNice);
}

void shutdownDispatch() {
    detail::gTornDown.store(true);
    if (auto* r = detail::gRuntime.load()) {
        r->stop();
    }
}

}  // namespace qf

namespace qf::detail {

ThreadPool* threadPool(QoS qos) {
    Runtime* r = runtime();
    if (r == nullptr) {
        return nullptr;
    }
    return qos == QoS::background ? &r->background : &r->pool;
}

Scheduler* scheduler() {
    Runtime* r = runtime();
    return r ? &r->scheduler : nullptr;
}

const DispatchQueue* currentQueue() { return tCurrentQueue; }

CurrentQueueScope::CurrentQueueScope(const DispatchQueue* queue) : previous_(tCurrentQueue) {
    tCurrentQueue = queue;
}

CurrentQueueScope::~CurrentQueueScope() { tCurrentQueue = previous_; }

// ---- ThreadPool ----

ThreadPool::ThreadPool(Workers workers) : maxThreads_(maximumWorkerThreads), workers_(workers) {}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::submit(QoS qos, Task task) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        return;  // task is destroyed outside the lock
    }
    const auto level = std::min(static_cast<std::size_t>(qos), kLevels - 1);
    pending_[level].push_back(std::move(task));
    hasPending_.store(true, std::memory_order_release);
    std::size_t waiting = 0;
    for (const auto& q : pending_) {
        waiting += q.size();
    }
    // Workers woken but not yet running still count as idle, and their work
    // as pending: start a thread only when work outnumbers idle workers.
    if (waiting > idle_ && threads_.size() < maxThreads_) {
        try {
            threads_.emplace_back([this] {
                if (workers_ == Workers::background) {
                    pthread_setname_np(pthread_self(), "qf-background");
                    lowerThreadPriority();
                } else {
                    pthread_setname_np(pthread_self(), "qf-dispatch");
                }
                work();
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the work waits for a running worker.
        }
    }
    // A watching worker takes the work without being woken; it looks at the
    // queues under the lock once more before it sleeps, so none is missed.
    if (waiting <= watching_) {
        return;
    }
    // Woken after the unlock, so that the worker does not wake only to wait for the lock.
    lock.unlock();
    wake_.notify_one();
}

bool ThreadPool::hasWork() const {
    return std::any_of(std::begin(pending_), std::end(pending_), [](const auto& q) { return !q.empty(); });
}

bool ThreadPool::watchForWork(std::chrono::steady_clock::time_point deadline) const {
    while (!hasPending_.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        sched_yield();  // other threads on this processor run in between
    }
    return true;
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        if (!stopping_ && !hasWork() && watching_ == 0) {
            ++watching_;
            lock.unlock();
            watchForWork(std::chrono::steady_clock::now() + kWatchForWork);
            lock.lock();
            --watching_;
        }
        wake_.wait(lock, [this] { return stopping_ || hasWork(); });
        --idle_;
        if (stopping_) {
            return;
        }
        auto* level =
            std::find_if(std::begin(pending_), std::end(pending_), [](const auto& q) { return !q.empty(); });
        Task task = std::move(level->front());
        level->pop_front();
        hasPending_.store(hasWork(), std::memory_order_release);
        ++running_;
        lock.unlock();
        task();
        task = nullptr;  // release what the task captured before relocking
        lock.lock();
        --running_;
        if (stopping_ && running_ == 0) {
            finished_.notify_all();
        }
    }
}

void ThreadPool::shutdown() {
    dropPending();
    joinWorkers();
}

void ThreadPool::dropPending() {
    std::deque<Task> dropped[kLevels];
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (std::size_t i = 0; i < kLevels; ++i) {
            dropped[i].swap(pending_[i]);
        }
        hasPending_.store(false, std::memory_order_release);
        wake_.notify_all();
    }
    // The dropped work goes (and its clean-ups run) here, outside the lock:
    // a running task may be waiting for what a clean-up does.
}

void ThreadPool::joinWorkers() {
    std::vector<std::thread> threads;
    bool allFinished = false;
    {
        std::unique_lock lock(mutex_);
        if (threads_.empty()) {
            return;
        }
        allFinished = finished_.wait_for(lock, kShutdownGrace, [this] { return running_ == 0; });
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        if (allFinished) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    if (!allFinished) {
        std::fputs("dispatch: tasks still running at exit; their threads were left behind\n", stderr);
    }
}

// ---- Scheduler ----

Scheduler::Scheduler()
    : thread_([this] {
          pthread_setname_np(pthread_self(), "qf-scheduler");
          run();
      }) {}

Scheduler::~Scheduler() { shutdown(); }

Scheduler::Key Scheduler::schedule(TimePoint due, Task fire) {
    bool earliest = false;
    Key key;
    {
        std::lock_guard lock(mutex_);
        key = Key{due, nextSeq_++};
        if (stopping_) {
            return key;
        }
        items_.emplace(key, std::move(fire));
        earliest = items_.begin()->first == key;
    }
    if (earliest) {
        wake_.notify_all();
    }
    return key;
}

void Scheduler::cancel(const Key& key) {
    Task removed;
    std::lock_guard lock(mutex_);
    if (auto it = items_.find(key); it != items_.end()) {
        removed = std::move(it->second);
        items_.erase(it);
    }
    // `removed` is declared before the guard, so it is destroyed after the unlock.
}

std::optional<TimePoint> Scheduler::nextDeadline() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) {
        return std::nullopt;
    }
    return items_.begin()->first.first;
}

void Scheduler::fireDue(TimePoint now) {
    std::vector<Task> due;
    {
        std::lock_guard lock(mutex_);
        auto end = items_.begin();
        while (end != items_.end() && end->first.first <= now) {
            due.push_back(std::move(end->second));
            ++end;
        }
        items_.erase(items_.begin(), end);
    }
    for (auto& fire : due) {
        fire();
        fire = nullptr;
    }
}

void Scheduler::poke() {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

void Scheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (items_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto clock = dispatchClock();
        if (dynamic_cast<const ManualClock*>(clock.get()) != nullptr) {
            wake_.wait(lock);  // a manual clock fires its own work when advanced
            continue;
        }
        const TimePoint now = clock->now();
        const TimePoint due = items_.begin()->first.first;
        if (due > now) {
            wake_.wait_for(lock, due - now);
            continue;
        }
        lock.unlock();
        fireDue(now);
        lock.lock();
    }
}

void Scheduler::shutdown() {
    std::map<Key, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(items_);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace qf::detail
