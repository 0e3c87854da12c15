#include <algorithm>
#include <optional>

#include "platform/core/dispatch.h"
#include "platform/core/dispatch_runtime.h"

namespace qf {
namespace {

// The shortest interval a timer accepts; a zero interval would tick endlessly.
constexpr Duration kMinimumInterval = std::chrono::milliseconds(1);

class DispatchTimer final : public TimerSource, public std::enable_shared_from_this<DispatchTimer> {
public:
    DispatchTimer(std::shared_ptr<DispatchQueue> queue, Duration interval, Task handler)
        : queue_(std::move(queue)),
          interval_(std::max(interval, kMinimumInterval)),
          handler_(std::make_shared<const Task>(std::move(handler))) {}

    void resume() override {
        std::lock_guard lock(mutex_);
        if (resumed_ || cancelled_) {
            return;
        }
        resumed_ = true;
        scheduleLocked(dispatchClock()->now() + interval_);
    }

    void cancel() override {
        std::shared_ptr<const Task> handler;
        std::optional<detail::Scheduler::Key> pending;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            cancelled_ = true;
            handler.swap(handler_);  // released below, outside the lock
            pending.swap(pending_);
        }
        if (pending) {
            if (auto* scheduler = detail::scheduler()) {
                scheduler->cancel(*pending);
            }
        }
    }

    bool isCancelled() const override {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    void scheduleLocked(TimePoint deadline) {
        auto* scheduler = detail::scheduler();
        if (scheduler == nullptr) {
            return;
        }
        // A resumed timer keeps itself alive until it is cancelled.
        pending_ =
            scheduler->schedule(deadline, [self = shared_from_this(), deadline] { self->fire(deadline); });
    }

    // On the scheduler thread (or the thread advancing a ManualClock): queues
    // one run of the handler and schedules the next tick.
    void fire(TimePoint deadline) {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            pending_.reset();
            // Ticks missed while the clock ran ahead collapse into this one.
            const TimePoint now = dispatchClock()->now();
            TimePoint next = deadline + interval_;
            if (next <= now) {
                next += interval_ * ((now - next) / interval_ + 1);
            }
            scheduleLocked(next);
        }
        queue_->async([self = shared_from_this()] { self->tick(); });
    }

    // On the timer's queue.
    void tick() {
        std::shared_ptr<const Task> handler;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;  // no tick starts once cancel() has returned
            }
            handler = handler_;
        }
        if (handler && *handler) {
            (*handler)();
        }
    }

    const std::shared_ptr<DispatchQueue> queue_;
    const Duration interval_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Task> handler_;
    std::optional<detail::Scheduler::Key> pending_;
    bool resumed_ = false;
    bool cancelled_ = false;
};

}  // namespace

std::shared_ptr<TimerSource> TimerSource::make(std::shared_ptr<DispatchQueue> queue, Duration interval,
                                               Task handler) {
    return std::make_shared<DispatchTimer>(std::move(queue), interval, std::move(handler));
}

}  // namespace qf
