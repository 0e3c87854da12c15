#pragma once

// Dispatch queues: the main queue (drained by a RunLoop, or later by the Qt
// event loop), global concurrent queues on a shared thread pool, labelled
// serial queues, delayed calls and a repeating timer source.
//
// Rules every implementation keeps:
//  - async() never runs the task inline, even when called on the queue itself.
//  - A serial queue runs one task at a time, in submission order.
//  - Delayed calls and timers read time from the dispatch clock, which tests
//    replace with a ManualClock so that nothing sleeps for real.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qf {

using Task = std::function<void()>;
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The source of time for delayed calls and timers.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// Installs the clock that delayed calls and timers use (nullptr restores the
// steady clock). Set it before scheduling anything.
void setDispatchClock(std::shared_ptr<Clock> clock);
std::shared_ptr<Clock> dispatchClock();

// A clock that moves only when a test advances it; advancing fires what fell due.
// When it is the dispatch clock, advance() walks time forward through every
// deadline on the way, in order, and hands each due delayed call and timer tick
// to its queue before returning (the tasks themselves run on their queues; main
// queue tasks run when the test drains the RunLoop). A repeating timer thus
// ticks once per interval passed, however large the step.
class ManualClock final : public Clock {
public:
    ManualClock();
    TimePoint now() const override;
    void advance(Duration by);
    // Time advanced so far.
    Duration elapsed() const;

private:
    TimePoint start_;
    std::atomic<std::int64_t> elapsed_{0};  // nanoseconds
    std::mutex advancing_;                  // one advance at a time
};

// Quality of service: waiting work of a higher class starts first. Background
// work runs on workers of its own at a lower scheduling priority (nice 10:
// an ordinary thread gets about ten times their share of a busy processor),
// and so do the threads such work starts.
enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

// Gives the calling thread background work's scheduling priority, nice 10
// (a thread niced further keeps its value), which threads it starts inherit.
// Without privileges it cannot be raised again. For threads of their own that
// do background work outside the dispatch workers.
void lowerThreadPriority();

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    virtual ~DispatchQueue() = default;
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // Runs task later on this queue; never inline.
    virtual void async(Task task) = 0;
    // Runs task on this queue once delay has passed on the dispatch clock.
    void asyncAfter(Duration delay, Task task);
    // Runs task on this queue and waits for it. Never call it on the queue
    // itself: on a serial queue or the main queue that would deadlock, so the
    // process stops with a message instead (a global queue runs it in place).
    void sync(const Task& task);
    // Whether the calling thread is running a task of this queue (for the
    // main queue: whether it is the main thread).
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

    // The main queue: tasks run on the main thread, in order, when a run loop
    // drains it.
    static std::shared_ptr<DispatchQueue> main();
    // A concurrent queue of the given priority on the shared thread pool.
    static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::defaultQoS);
    // A new serial queue with the given label, running its tasks at qos.
    static std::shared_ptr<DispatchQueue> serial(std::string label, QoS qos = QoS::defaultQoS);

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// The most threads the global and serial queues share: a worker starts
// whenever work outnumbers the idle ones, up to this many.
inline constexpr std::size_t maximumWorkerThreads = 64;

// Whether the caller runs on the process's main thread.
bool isMainThread();

// Stops the dispatch machinery; main() calls it before it returns. Work that
// has not started is dropped (work made with unlessDropped runs its clean-up
// then), running tasks are waited for and the worker and scheduler threads are
// joined, so that no task still runs while the static objects of the process
// (ours and the libraries') are destroyed. Dropped work goes before the wait,
// so a running task may wait for what a clean-up does. Later submissions are
// dropped. Exiting without it is safe for our own objects only.
void shutdownDispatch();

// A task that runs run when its queue runs it, and ifDropped instead when the
// queue lets it go unrun (dispatch shutting down drops work that has not
// started). For work that holds something that holds the work: a delivery
// whose events own their session, say, which nothing else would ever free.
Task unlessDropped(Task run, Task ifDropped);

// Drains the main queue on the main thread. Tests and headless tools use it;
// the Qt event loop drains the same queue through setMainQueueWakeHandler.
class RunLoop {
public:
    // Runs main-queue tasks until predicate() is true or timeout passes (real
    // time). Returns predicate(). The predicate is also looked at every few
    // milliseconds, so it may turn true through other threads. When it starts
    // and right after running tasks it stays awake (yielding the processor)
    // for up to 250 us watching for the next task before it sleeps. Main
    // thread only.
    static bool runUntil(const std::function<bool()>& predicate, Duration timeout = std::chrono::seconds(30));
    // Runs the main-queue tasks that are ready now, and returns how many ran;
    // tasks they queue wait for the next drain. Off the main thread it does
    // nothing and returns 0.
    static std::size_t drain();
};

// Called, from any thread, each time a task is added to the main queue. The Qt
// layer posts an event from it and calls RunLoop::drain() on the GUI thread.
// Returns once no call of the handler it replaces is still running (so it may
// not be called from inside a handler).
void setMainQueueWakeHandler(std::function<void()> handler);

// A repeating timer on a queue: the handler runs every interval, starting one
// interval after resume(), until cancel(). Cancelling from inside the handler
// is allowed; after cancel() returns, no new tick starts. A resumed timer keeps
// itself (and its handler) alive until it is cancelled. Intervals below 1 ms
// count as 1 ms. Each tick due is queued once; ticks a real clock missed while
// it ran late collapse into one.
class TimerSource {
public:
    static std::shared_ptr<TimerSource> make(std::shared_ptr<DispatchQueue> queue, Duration interval,
                                             Task handler);
    virtual ~TimerSource() = default;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;

protected:
    TimerSource() = default;
};

}  // namespace qf
