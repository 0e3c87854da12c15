#pragma once

// Closure timers on the main thread's loop: once after a delay, or
// repeatedly every interval. The first firing is one delay (or interval)
// after scheduling, read from the dispatch clock. A scheduled timer keeps
// itself alive until it has fired for the last time or is invalidated; the
// returned handle may be dropped. Durations take any std::chrono unit
// (2s, 500ms, std::chrono::minutes(1)).
//
// Threads: create, start and invalidate on the main thread; handlers run on
// the main queue.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/core/dispatch.h"

namespace qf {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Seconds = std::chrono::duration<double>;
    using Handler = std::function<void()>;
    using TimerHandler = std::function<void(Timer& timer)>;

    // Scheduled at once.
    static std::shared_ptr<Timer> after(Seconds delay, Handler handler);
    static std::shared_ptr<Timer> every(Seconds interval, Handler handler);
    static std::shared_ptr<Timer> every(Seconds interval, TimerHandler handler);
    // Not scheduled: call start().
    static std::shared_ptr<Timer> newAfter(Seconds delay, Handler handler);
    static std::shared_ptr<Timer> newWithEvery(Seconds interval, Handler handler);
    static std::shared_ptr<Timer> newWithEvery(Seconds interval, TimerHandler handler);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Schedules the timer; the first firing is one delay or interval from now.
    // A timer starts once: later calls, and calls after invalidate(), do
    // nothing.
    void start();
    // No further firing. A handler may invalidate its own timer.
    void invalidate();
    // Scheduled or waiting to be, and not yet done.
    bool isValid() const { return valid_; }
    bool repeats() const { return repeats_; }
    Seconds interval() const { return interval_; }

private:
    struct Key {};

public:
    Timer(Key, Seconds interval, bool repeats, TimerHandler handler);

private:
    void fire();

    Seconds interval_;
    bool repeats_;
    TimerHandler handler_;
    bool valid_ = true;
    bool started_ = false;
    std::shared_ptr<TimerSource> source_;  // repeating timers
    std::shared_ptr<Timer> pendingSelf_;   // a scheduled one-shot keeps itself alive
};

}  // namespace qf
