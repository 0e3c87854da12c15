/*
 * Coalesces reports from any thread into at most one pending main-queue hand-over, which reads the
 * latest value under the mutex.
 */
#include "window/progress_relay.h"

#include "platform/core/dispatch.h"

namespace qf {

std::shared_ptr<ProgressRelay> ProgressRelay::make(Handler handler) {
    return std::shared_ptr<ProgressRelay>(new ProgressRelay(std::move(handler)));
}

void ProgressRelay::report(float progress) {
    {
        std::lock_guard lock(mutex_);
        latest_ = progress;
        // A hand-over already queued will read latest_, so nothing more is posted.
        if (handOverWaiting_) return;
        handOverWaiting_ = true;
    }
    DispatchQueue::main()->async([self = shared_from_this()] {
        // Main queue.
        float progress = 0;
        {
            std::lock_guard lock(self->mutex_);
            progress = self->latest_;
            self->handOverWaiting_ = false;
        }
        if (self->handler_) self->handler_(progress);
    });
}

}  // namespace qf
