/*
 * Runs a nested QEventLoop, checking done() on a 5 ms timer and quitting at the timeout through a
 * one-shot timer, then reports done() once more.
 */
#include "gui/run_until.h"

#include <QEventLoop>
#include <QTimer>

namespace qf::bench {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    check.start(5);
    loop.exec();
    return done();
}

}  // namespace qf::bench
