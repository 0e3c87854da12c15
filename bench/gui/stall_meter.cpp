/*
 * Each tick of the precise timer measures how late it came after the previous tick. For the latest
 * tick so far, it keeps the thread's growth in running and ready-to-run time since that previous
 * tick. start() resets the baseline, take() hands over the longest stall and clears it, and stop()
 * halts the timer.
 */
#include "gui/stall_meter.h"

#include <cstdio>
#include <utility>

namespace qf::bench {

StallMeter::StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        const Scheduled scheduled = readScheduled();
        // Lateness in ms beyond the 2 ms interval: ticks 2.5 ms apart give 0.5.
        const double waited = static_cast<double>(now - last_) / 1e6 - interval;
        if (waited > longest_.longest) {
            longest_ = {waited, static_cast<double>(scheduled.running - lastScheduled_.running) / 1e6,
                        static_cast<double>(scheduled.ready - lastScheduled_.ready) / 1e6};
        }
        last_ = now;
        lastScheduled_ = scheduled;
        if (onTick) onTick();
    });
}

void StallMeter::start() {
    longest_ = {};
    last_ = 0;
    clock_.start();
    lastScheduled_ = readScheduled();
    timer_.start();
}

Stall StallMeter::take() { return std::exchange(longest_, Stall{}); }

void StallMeter::stop() { timer_.stop(); }

StallMeter::Scheduled StallMeter::readScheduled() {
    Scheduled scheduled;
    if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0, ready = 0;
        // A missing file or unparsable line leaves both counters at zero.
        if (std::fscanf(file, "%lld %lld", &running, &ready) == 2) scheduled = {running, ready};
        std::fclose(file);
    }
    return scheduled;
}

void keepLongest(Stall& kept, const Stall& stall) {
    if (stall.longest > kept.longest) kept = stall;
}

}  // namespace qf::bench
