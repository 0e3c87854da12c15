#pragma once

// What the updates pane shows and does, without widgets: the updater's
// settings (automatic checks and their interval, stored in the user defaults
// by the Updater) and "Check Now". A build without an update feed has none of
// it: available() is false and the pane's controls stay disabled.
// Main thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "app/updates/updater.h"
#include "platform/core/observable.h"

namespace qf {

class UpdateSettingsModel {
public:
    // The intervals offered, in menu order.
    struct Interval {
        std::chrono::seconds length;
        const char* title;  // English; the pane translates it
    };
    static constexpr std::array<Interval, 4> intervals{{{Updater::hourly, "Hourly"},
                                                        {Updater::daily, "Daily"},
                                                        {Updater::weekly, "Weekly"},
                                                        {Updater::monthly, "Monthly"}}};

    explicit UpdateSettingsModel(std::shared_ptr<Updater> updater);

    bool available() const { return updater_->hasFeed(); }
    const std::string& currentVersion() const { return updater_->currentVersion(); }

    const Observable<bool>& automaticallyChecks() const { return automatic_; }
    // The offered interval nearest to the stored one.
    const Observable<std::size_t>& intervalIndex() const { return interval_; }
    // Whether a check the user asked for is running.
    const Observable<bool>& checking() const { return checking_; }

    // Reads the settings again.
    void refresh();
    void setAutomaticallyChecks(bool on);
    void setIntervalIndex(std::size_t index);

    // Checks now (nothing while a check runs); done runs on the main queue
    // with the outcome.
    void checkNow(std::function<void(const UpdateCheck&)> done);

    // The index of the offered interval nearest to length (by ratio).
    static std::size_t nearestInterval(std::chrono::seconds length);

private:
    std::shared_ptr<Updater> updater_;
    Observable<bool> automatic_{false};
    Observable<std::size_t> interval_{1};
    Observable<bool> checking_{false};
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qf
