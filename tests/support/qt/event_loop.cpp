#include "support/qt/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace qf::test {

bool processEventsUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired()) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void processPendingEvents() {
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents)) return;
    }
}

}  // namespace qf::test
