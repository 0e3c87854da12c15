#pragma once

// Internal to the dispatch implementation: the shared thread pool and the
// scheduler of delayed work. Nothing outside src/platform/core includes this.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/dispatch.h"

namespace qf::detail {

// Worker threads shared by global and serial queues. Threads are started
// on demand (whenever work arrives and no worker is idle, up to a cap, so that
// a task blocked in sync() never starves the others) and joined at exit.
class ThreadPool {
public:
    // Background workers lower their scheduling priority as they start (see
    // lowerThreadPriority); it cannot be raised again, so they serve
    // background work only.
    enum class Workers { ordinary, background };
    explicit ThreadPool(Workers workers = Workers::ordinary);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues work at the given priority; dropped once the pool is stopping.
    void submit(QoS qos, Task task);
    // Stops taking work, drops what has not started and joins the workers.
    void shutdown();
    // The two halves of shutdown: stop and drop what has not started (its
    // clean-ups run), then wait for the running work and join. Several pools
    // all drop before any waits, since a task running on one may be waiting
    // for what a clean-up dropped from another does.
    void dropPending();
    void joinWorkers();

private:
    void work();
    bool hasWork() const;
    // Looks out (awake) for work until the deadline passes, without the lock.
    bool watchForWork(std::chrono::steady_clock::time_point deadline) const;

    static constexpr std::size_t kLevels = 5;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Task> pending_[kLevels];
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;                 // workers waiting or watching for work
    std::size_t watching_ = 0;             // of those, the ones awake (at most one)
    std::atomic<bool> hasPending_{false};  // some pending_ queue is not empty
    std::size_t running_ = 0;              // workers inside a task
    std::size_t maxThreads_;
    Workers workers_;
    bool stopping_ = false;
};

// Holds work to be done at a moment of the dispatch clock. With a real clock
// its own thread fires due work; with a ManualClock the clock's advance() does.
class Scheduler {
public:
    using Key = std::pair<TimePoint, std::uint64_t>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // fire runs on the scheduler thread (or the thread advancing a
    // ManualClock) and must only hand work to a queue.
    Key schedule(TimePoint due, Task fire);
    // Forgets scheduled work that has not fired; the task is destroyed outside
    // the lock.
    void cancel(const Key& key);
    // The earliest deadline, if any.
    std::optional<TimePoint> nextDeadline();
    // Fires, in deadline order, everything due at `now`.
    void fireDue(TimePoint now);
    // Wakes the scheduler thread (the clock changed).
    void poke();
    void shutdown();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Task> items_;
    std::uint64_t nextSeq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The process-wide dispatch machinery, or nullptr once the process is exiting
// and it has been torn down. Background work has a pool of its own.
ThreadPool* threadPool(QoS qos = QoS::defaultQoS);
Scheduler* scheduler();

// The queue whose task the calling thread runs, if any.
const DispatchQueue* currentQueue();

// Marks the calling thread as running a task of `queue` for its lifetime.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const DispatchQueue* queue);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

private:
    const DispatchQueue* previous_;
};

}  // namespace qf::detail
