#include "platform/core/dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/core/dispatch_runtime.h"

namespace qf {
namespace {

// Tasks a serial queue runs before it yields its worker to other queues.
constexpr int kSerialBatch = 64;
// How long RunLoop::runUntil looks out for the next task when it starts and
// after running some, before it sleeps.
constexpr auto kWatchAfterWork = std::chrono::microseconds(250);

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "dispatch: %s\n", message);
    std::abort();
}

// ---- the main queue ----

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("com.brindlewick.quillFrame.main") {}

    void async(Task task) override {
        std::shared_ptr<const std::function<void()>> wake;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            queued_.store(true, std::memory_order_release);
            if (wakeHandler_ && *wakeHandler_) {
                wake = wakeHandler_;
                ++wakesUnderWay_;
            }
        }
        added_.notify_all();
        if (!wake) return;
        (*wake)();  // on the calling thread, without the lock
        {
            std::lock_guard lock(mutex_);
            --wakesUnderWay_;
        }
        wakeEnded_.notify_all();
    }

    bool isCurrent() const override { return isMainThread(); }

    void setWakeHandler(std::function<void()> handler) {
        auto shared = std::make_shared<const std::function<void()>>(std::move(handler));
        std::unique_lock lock(mutex_);
        wakeHandler_.swap(shared);
        // A wake that another thread began with the old handler may still be
        // running it: once this returns, nothing the old handler reaches is
        // used any more (the Qt bridge goes right after).
        wakeEnded_.wait(lock, [this] { return wakesUnderWay_ == 0; });
        lock.unlock();  // the old handler is released after the unlock
    }

    // Pops the next task, if any.
    bool pop(Task& task) {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
        queued_.store(!tasks_.empty(), std::memory_order_relaxed);
        return true;
    }

    std::size_t pendingCount() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Waits (real time) until a task is queued or the deadline passes.
    void waitForTask(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        added_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
    }

    // Looks out (real time, awake) for a task until the deadline passes;
    // returns whether one is queued. Other threads on this processor run in
    // between.
    bool watchForTask(std::chrono::steady_clock::time_point deadline) {
        while (!queued_.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            sched_yield();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> queued_{false};  // tasks_ is not empty
    std::condition_variable added_;
    std::deque<Task> tasks_;
    std::shared_ptr<const std::function<void()>> wakeHandler_;
    int wakesUnderWay_ = 0;  // calls of a wake handler not yet returned
    std::condition_variable wakeEnded_;
};

// The process-wide queues. Constant-initialised, so they are destroyed only
// after the thread pool and the scheduler (made on first use) have been torn
// down at exit: a task still running then finds them intact.
constinit std::mutex gQueuesMutex;
constinit std::shared_ptr<MainQueue> gMainQueue;
constinit std::array<std::shared_ptr<DispatchQueue>, 5> gGlobalQueues;

std::shared_ptr<MainQueue> mainQueue() {
    std::lock_guard lock(gQueuesMutex);
    if (!gMainQueue) {
        gMainQueue = std::make_shared<MainQueue>();
    }
    return gMainQueue;
}

// ---- global concurrent queues ----

class GlobalQueue final : public DispatchQueue {
public:
    GlobalQueue(std::string label, QoS qos) : DispatchQueue(std::move(label)), qos_(qos) {}

    void async(Task task) override {
        auto* pool = detail::threadPool(qos_);
        if (pool == nullptr) {
            return;  // the process is exiting
        }
        pool->submit(qos_, [self = shared_from_this(), task = std::move(task)] {
            // On a pool worker.
            detail::CurrentQueueScope scope(self.get());
            task();
        });
    }

    bool isCurrent() const override { return detail::currentQueue() == this; }

private:
    QoS qos_;
};

// ---- serial queues ----

class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, QoS qos) : DispatchQueue(std::move(label)), qos_(qos) {}

    void async(Task task) override {
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            start = !scheduled_;
            scheduled_ = true;
        }
        if (start) {
            submitDrain();
        }
    }

    bool isCurrent() const override { return detail::currentQueue() == this; }

private:
    void submitDrain() {
        auto* pool = detail::threadPool(qos_);
        if (pool == nullptr) {
            dropPending();
            return;
        }
        // The queue's waiting tasks go with a drain the pool drops: nothing
        // would ever run them.
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        pool->submit(qos_, unlessDropped([self] { self->drain(); }, [self] { self->dropPending(); }));
    }

    void dropPending() {
        std::deque<Task> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(tasks_);
            scheduled_ = false;
        }
        // Destroyed here, outside the lock: a task's destructor may queue more.
    }

    // On a pool worker: runs queued tasks one at a time, in order.
    void drain() {
        detail::CurrentQueueScope scope(this);
        for (int ran = 0; ran < kSerialBatch; ++ran) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    scheduled_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        submitDrain();  // still scheduled: let other queues have the worker
    }

    QoS qos_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool scheduled_ = false;
};

}  // namespace

// ---- tasks that know when they are dropped ----

namespace {

// Shared by the copies of one task; whether it ran is known when the last
// copy goes.
class DropAwareTask {
public:
    DropAwareTask(Task run, Task ifDropped) : run_(std::move(run)), ifDropped_(std::move(ifDropped)) {}
    ~DropAwareTask() {
        if (!ran_ && ifDropped_) ifDropped_();
    }
    DropAwareTask(const DropAwareTask&) = delete;
    DropAwareTask& operator=(const DropAwareTask&) = delete;

    void run() {
        ran_ = true;
        if (run_) run_();
    }

private:
    Task run_;
    Task ifDropped_;
    bool ran_ = false;
};

}  // namespace

Task unlessDropped(Task run, Task ifDropped) {
    auto task = std::make_shared<DropAwareTask>(std::move(run), std::move(ifDropped));
    return [task] { task->run(); };
}

// ---- DispatchQueue ----

void DispatchQueue::asyncAfter(Duration delay, Task task) {
    if (delay <= Duration::zero()) {
        async(std::move(task));
        return;
    }
    auto* scheduler = detail::scheduler();
    if (scheduler == nullptr) {
        return;
    }
    const TimePoint due = dispatchClock()->now() + delay;
    scheduler->schedule(due, [self = shared_from_this(), task = std::move(task)]() mutable {
        // On the scheduler thread, or the thread advancing a ManualClock.
        self->async(std::move(task));
    });
}

void DispatchQueue::sync(const Task& task) {
    if (isCurrent()) {
        if (dynamic_cast<const GlobalQueue*>(this) != nullptr) {
            task();  // a concurrent queue may run it on the caller's thread
            return;
        }
        fatal("sync() called on the queue it would wait for");
    }
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(mutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(mutex);
    doneSignal.wait(lock, [&] { return done; });
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() { return mainQueue(); }

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
    static constexpr const char* labels[] = {
        "com.brindlewick.quillFrame.global.userInteractive",
        "com.brindlewick.quillFrame.global.userInitiated",
        "com.brindlewick.quillFrame.global.default",
        "com.brindlewick.quillFrame.global.utility",
        "com.brindlewick.quillFrame.global.background",
    };
    auto index = static_cast<std::size_t>(qos);
    if (index >= gGlobalQueues.size()) {
        index = static_cast<std::size_t>(QoS::defaultQoS);
    }
    std::lock_guard lock(gQueuesMutex);
    auto& queue = gGlobalQueues[index];
    if (!queue) {
        queue = std::make_shared<GlobalQueue>(labels[index], static_cast<QoS>(index));
    }
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label, QoS qos) {
    return std::make_shared<SerialQueue>(std::move(label), qos);
}

bool isMainThread() { return ::gettid() == ::getpid(); }

void setMainQueueWakeHandler(std::function<void()> handler) {
    mainQueue()->setWakeHandler(std::move(handler));
}

// ---- RunLoop ----

std::size_t RunLoop::drain() {
    if (!isMainThread()) {
        return 0;
    }
    auto queue = mainQueue();
    detail::CurrentQueueScope scope(queue.get());
    // Only what is queued now: tasks that queue more wait for the next drain.
    const std::size_t ready = queue->pendingCount();
    std::size_t ran = 0;
    Task task;
    while (ran < ready && queue->pop(task)) {
        task();
        task = nullptr;
        ++ran;
    }
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration timeout) {
    if (!isMainThread()) {
        fatal("RunLoop::runUntil() called off the main thread");
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    auto queue = mainQueue();
    bool ranTasks = true;  // a caller starts waiting right after handing out work
    while (!predicate()) {
        if (drain() > 0) {
            ranTasks = true;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        // Work often comes in chains (a task hands work to another queue,
        // whose answer comes back here soon): right after running tasks, look
        // out for the next one a short while before falling asleep.
        if (ranTasks) {
            ranTasks = false;
            if (queue->watchForTask(std::min(deadline, now + kWatchAfterWork))) {
                continue;
            }
        }
        // Predicates may also turn true through other threads without a
        // main-queue task, so look again at least every few milliseconds.
        queue->waitForTask(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    return predicate();
}

}  // namespace qf
