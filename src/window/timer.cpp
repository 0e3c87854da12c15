/*
 * Wraps main-queue dispatch in a timer object. A one-shot posts a delayed block and keeps itself
 * alive through pendingSelf_, while a repeating timer creates a timer source whose handler holds
 * it. The after and every factories also start the timer; the new ones leave start to the caller.
 * invalidate drops the handler and every self-reference.
 */
#include "window/timer.h"

#include <utility>

namespace qf {
namespace {

Timer::TimerHandler ignoringTimer(Timer::Handler handler) {
    // Adapts a handler without arguments to one that takes the timer; an empty handler becomes a
    // call that does nothing.
    return [handler = std::move(handler)](Timer&) {
        if (handler) handler();
    };
}

Duration toDuration(Timer::Seconds seconds) { return std::chrono::duration_cast<Duration>(seconds); }

}  // namespace

Timer::Timer(Key, Seconds interval, bool repeats, TimerHandler handler)
    : interval_(interval), repeats_(repeats), handler_(std::move(handler)) {}

Timer::~Timer() {
    if (source_) source_->cancel();
}

std::shared_ptr<Timer> Timer::newAfter(Seconds delay, Handler handler) {
    return std::make_shared<Timer>(Key{}, delay, false, ignoringTimer(std::move(handler)));
}

std::shared_ptr<Timer> Timer::newWithEvery(Seconds interval, Handler handler) {
    return newWithEvery(interval, ignoringTimer(std::move(handler)));
}

std::shared_ptr<Timer> Timer::newWithEvery(Seconds interval, TimerHandler handler) {
    return std::make_shared<Timer>(Key{}, interval, true, std::move(handler));
}

std::shared_ptr<Timer> Timer::after(Seconds delay, Handler handler) {
    auto timer = newAfter(delay, std::move(handler));
    timer->start();
    return timer;
}

std::shared_ptr<Timer> Timer::every(Seconds interval, Handler handler) {
    auto timer = newWithEvery(interval, std::move(handler));
    timer->start();
    return timer;
}

std::shared_ptr<Timer> Timer::every(Seconds interval, TimerHandler handler) {
    auto timer = newWithEvery(interval, std::move(handler));
    timer->start();
    return timer;
}

void Timer::start() {
    // Starting twice or after invalidation does nothing.
    if (started_ || !valid_) return;
    started_ = true;
    if (repeats_) {
        // The source keeps the timer alive until it is cancelled.
        source_ = TimerSource::make(DispatchQueue::main(), toDuration(interval_),
                                    [self = shared_from_this()] { self->fire(); });
        source_->resume();
    } else {
        // The delayed block holds only a weak reference, so this keeps the timer alive until it
        // fires or is invalidated.
        pendingSelf_ = shared_from_this();
        DispatchQueue::main()->asyncAfter(toDuration(interval_), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->fire();
        });
    }
}

void Timer::invalidate() {
    valid_ = false;
    if (source_) {
        source_->cancel();
        source_.reset();  // releases the source's hold on this timer
    }
    handler_ = nullptr;
    pendingSelf_.reset();
}

// Main queue.
void Timer::fire() {
    if (!valid_) return;
    // Held for the call: the handler may invalidate the timer, which releases it.
    const auto self = shared_from_this();
    const TimerHandler handler = handler_;
    // A one-shot invalidates before calling, so the handler sees it already invalid and it cannot
    // fire again.
    if (!repeats_) invalidate();
    if (handler) handler(*this);
}

}  // namespace qf
