#include <algorithm>

#include "platform/core/dispatch.h"
#include "platform/core/dispatch_runtime.h"

namespace qf {
namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Constant-initialised, so they outlive every function-local static that the
// dispatch machinery creates later and tears down at exit.
constinit std::mutex gClockMutex;
constinit std::shared_ptr<Clock> gClock;

}  // namespace

void setDispatchClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(gClockMutex);
        gClock = std::move(clock);
    }
    if (auto* scheduler = detail::scheduler()) {
        scheduler->poke();
    }
}

std::shared_ptr<Clock> dispatchClock() {
    std::lock_guard lock(gClockMutex);
    if (!gClock) {
        gClock = std::make_shared<SteadyClock>();
    }
    return gClock;
}

ManualClock::ManualClock() : start_(std::chrono::steady_clock::now()) {}

TimePoint ManualClock::now() const { return start_ + Duration(elapsed_.load()); }

Duration ManualClock::elapsed() const { return Duration(elapsed_.load()); }

void ManualClock::advance(Duration by) {
    std::lock_guard lock(advancing_);
    const std::int64_t target = elapsed_.load() + std::max<std::int64_t>(by.count(), 0);
    const TimePoint end = start_ + Duration(target);
    // Step through each deadline on the way so that work scheduled by work
    // that fires (a timer's next tick) fires too when it falls inside the step.
    for (;;) {
        auto* scheduler = detail::scheduler();
        if (scheduler == nullptr || dispatchClock().get() != this) {
            break;
        }
        const auto next = scheduler->nextDeadline();
        if (!next || *next > end) {
            break;
        }
        const std::int64_t at = std::chrono::duration_cast<Duration>(*next - start_).count();
        if (at > elapsed_.load()) {
            elapsed_.store(at);
        }
        scheduler->fireDue(now());
    }
    elapsed_.store(target);
}

}  // namespace qf
