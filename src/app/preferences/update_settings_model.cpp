/*
 * Mirrors the Updater's settings into observables and writes user changes through to it, reading
 * back what the updater kept.
 */
#include "app/preferences/update_settings_model.h"

#include <cmath>

namespace qf {

UpdateSettingsModel::UpdateSettingsModel(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {
    refresh();
}

// Compares logarithms, so closeness is by ratio. For an offered A and a next B = 7A, a stored 3A
// is 3 times A but only 7/3 ≈ 2.33 short of B, so B wins. Lengths under one second count as one,
// and ties keep the earlier interval.
std::size_t UpdateSettingsModel::nearestInterval(std::chrono::seconds length) {
    const double wanted = std::log(static_cast<double>(std::max<std::int64_t>(length.count(), 1)));
    std::size_t nearest = 0;
    double distance = INFINITY;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const double d = std::abs(std::log(static_cast<double>(intervals[i].length.count())) - wanted);
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    return nearest;
}

void UpdateSettingsModel::refresh() {
    automatic_.set(updater_->automaticallyChecksForUpdates());
    interval_.set(nearestInterval(updater_->updateCheckInterval()));
}

void UpdateSettingsModel::setAutomaticallyChecks(bool on) {
    updater_->setAutomaticallyChecksForUpdates(on);
    automatic_.set(updater_->automaticallyChecksForUpdates());
}

void UpdateSettingsModel::setIntervalIndex(std::size_t index) {
    // Out-of-range indices, such as a negative int cast to size_t, are ignored.
    if (index >= intervals.size()) return;
    updater_->setUpdateCheckInterval(intervals[index].length);
    interval_.set(index);
}

void UpdateSettingsModel::checkNow(std::function<void(const UpdateCheck&)> done) {
    if (checking_.get()) return;
    checking_.set(true);
    // The callback holds only a weak reference to lifetime_, so once the model is destroyed it
    // returns without touching it.
    std::weak_ptr<int> alive = lifetime_;
    updater_->checkForUpdates([this, alive, done = std::move(done)](const UpdateCheck& check) {
        // Main queue.
        if (!alive.lock()) return;
        checking_.set(false);
        if (done) done(check);
    });
}

}  // namespace qf
