// When an export has let go of its media: once it is over and neither the
// session nor any work of the export holds its reader or writer any more.

#include <algorithm>

#include "video/asset_export_session.h"

namespace qf {

void AssetExportSession::whenReleased(std::function<void()> released) {
    {
        std::lock_guard lock(mutex_);
        released_ = std::move(released);
    }
    releaseOnceLetGo();
}

bool AssetExportSession::holdsMedia() const {
    std::lock_guard lock(mutex_);
    return holdsMediaLocked();
}

bool AssetExportSession::holdsMediaLocked() const {
    return settingUp_ ||
           std::any_of(media_.begin(), media_.end(), [](const auto& part) { return !part.expired(); });
}

void AssetExportSession::releaseOnceLetGo() {
    std::function<void()> released;
    std::shared_ptr<DispatchQueue> again;
    {
        std::lock_guard lock(mutex_);
        // Nobody waits; the export is not over; or the set-up still holds
        // what it made, and looks again as it ends.
        if (!released_ || !completed_ || settingUp_) return;
        if (holdsMediaLocked()) {
            // After the completion only work on the export's queue holds part
            // of it: a step or a writer's call that is ending, a cancellation.
            again = mediaQueue_;
        } else {
            released = std::move(released_);
            released_ = nullptr;
        }
    }
    if (again) {
        again->async([self = shared_from_this()] {
            // Runs on the export's queue, after the work queued before it.
            self->releaseOnceLetGo();
        });
    } else if (released) {
        released();
    }
}

}  // namespace qf
