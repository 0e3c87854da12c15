/*
 * Runs a timed progress animation on the dispatch clock. start records a Run, reports progress 0,
 * then a main-queue timer reports clamped progress each interval until it reaches 1, when the run
 * ends and the frame handler gets 1.0 before the completion. Only run_ holds the run strongly, so
 * stop, destruction or a new start ends it.
 */
#include "window/clock_animation.h"

#include <algorithm>
#include <utility>

namespace qf {

struct ClockAnimation::Run {
    TimePoint start;
    Duration duration{};
    Frame frame;
    Completion completion;
    std::shared_ptr<TimerSource> ticker;
    bool finished = false;

    double progressAt(TimePoint now) const {
        // Finished or zero-length runs report 1; otherwise e.g. 150 ms elapsed of 300 ms gives
        // 0.5.
        if (finished || duration <= Duration::zero()) return 1.0;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        return std::clamp(elapsed / std::chrono::duration<double>(duration).count(), 0.0, 1.0);
    }

    void end() {
        finished = true;
        if (ticker) ticker->cancel();
        ticker.reset();
    }
};

ClockAnimation::~ClockAnimation() { stop(); }

void ClockAnimation::start(Duration duration, Frame frame, Completion completion) {
    // Ending the previous run first cancels its ticker, so its completion never fires.
    stop();
    auto run = std::make_shared<Run>();
    run->start = dispatchClock()->now();
    run->duration = duration;
    run->frame = std::move(frame);
    run->completion = std::move(completion);
    run_ = run;
    // The ticker holds the run weakly: a stopped or destroyed animation ends
    // with its owner.
    auto tick = [weak = std::weak_ptr<Run>(run)] {
        // Main queue.
        const auto current = weak.lock();
        if (!current || current->finished) return;
        const double progress = current->progressAt(dispatchClock()->now());
        if (progress < 1.0) {
            if (current->frame) current->frame(progress);
            return;
        }
        current->end();
        // Calls go through copies, so handlers may start or stop the animation meanwhile.
        const Frame frameHandler = current->frame;
        const Completion completion = current->completion;
        if (frameHandler) frameHandler(1.0);
        if (completion) completion();
    };
    if (run->frame) run->frame(0.0);
    if (run->finished) return;  // the frame handler stopped it
    run->ticker = TimerSource::make(DispatchQueue::main(),
                                    std::min(frameInterval, std::max(duration, Duration(1))), tick);
    run->ticker->resume();
}

void ClockAnimation::stop() {
    if (run_) run_->end();
    run_.reset();
}

bool ClockAnimation::isRunning() const { return run_ && !run_->finished; }

// Without a run, progress reads as complete.
double ClockAnimation::progress() const { return run_ ? run_->progressAt(dispatchClock()->now()) : 1.0; }

}  // namespace qf
