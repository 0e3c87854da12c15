#pragma once

// A timed animation on the main queue: over its duration it reports its
// progress from 0 to 1 to a frame handler about sixty times a second, then
// once more with 1 and calls its completion. Time is the dispatch clock's,
// so tests drive an animation with a ManualClock instead of waiting.
// Stopping it (or destroying it) ends it without the completion, so a
// newer animation of the same property always wins over an older one.
//
// Threads: main thread only.

#include <functional>
#include <memory>

#include "platform/core/dispatch.h"

namespace qf {

class ClockAnimation {
public:
    using Frame = std::function<void(double progress)>;
    using Completion = std::function<void()>;

    static constexpr Duration frameInterval = std::chrono::microseconds(16667);

    ClockAnimation() = default;
    ~ClockAnimation();
    ClockAnimation(const ClockAnimation&) = delete;
    ClockAnimation& operator=(const ClockAnimation&) = delete;

    // Stops a running animation (without its completion) and starts this one.
    // frame(0) runs at once.
    void start(Duration duration, Frame frame, Completion completion = nullptr);
    void stop();
    bool isRunning() const;
    // Progress at the current time: 0 to 1 while running, 1 when finished or
    // never started.
    double progress() const;

private:
    struct Run;
    std::shared_ptr<Run> run_;
};

// The value a linear animation from `from` to `to` shows at progress.
inline double interpolate(double from, double to, double progress) { return from + (to - from) * progress; }

}  // namespace qf
