/*
 * Keeps the Qt event loop running while a test waits for a condition, for a child process, or for
 * already-posted work to drain.
 */
#include "support/qt/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <future>

namespace qf::test {

bool processEventsUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        // The predicate is checked once more after expiry, so a condition met during the last
        // round still counts.
        if (deadline.hasExpired()) return predicate();
        // Each round waits for events for at most 10 ms, so the deadline is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

ProcessResult runProcessServingEvents(const std::vector<std::string>& argv, const Environment& environment,
                                      std::chrono::milliseconds timeout) {
    // runProcess runs on another thread while this one serves events. The extra minute covers
    // runProcess's own kill and drain beyond its timeout.
    auto result = std::async(std::launch::async, [&] { return runProcess(argv, environment, timeout); });
    processEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       timeout + std::chrono::minutes(1));
    return result.get();
}

void processPendingEvents() {
    // Runs at most 100 rounds and stops early once the dispatcher processes nothing, so handlers
    // that keep posting cannot loop forever.
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) return;
    }
}

}  // namespace qf::test
