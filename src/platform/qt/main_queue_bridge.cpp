#include "platform/qt/main_queue_bridge.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/core/dispatch.h"
#include "platform/qt/thread_sanitizer.h"

namespace qf {
namespace {

const QEvent::Type drainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

MainQueueBridge::MainQueueBridge() {
    setMainQueueWakeHandler([this] { wake(); });
    // Tasks queued before the bridge existed.
    wake();
}

MainQueueBridge::~MainQueueBridge() { setMainQueueWakeHandler(nullptr); }

// Any thread.
void MainQueueBridge::wake() {
    if (!posted_.exchange(true)) {
        auto* drain = new QEvent(drainEvent);  // Qt takes ownership
        releaseToOtherThread(drain);
        QCoreApplication::postEvent(this, drain);
    }
}

// GUI thread.
bool MainQueueBridge::event(QEvent* event) {
    acquireFromOtherThread(event);
    if (event->type() != drainEvent) return QObject::event(event);
    // Cleared before draining: a task queued while the drain runs posts the
    // next event instead of being left for a wake that never comes.
    posted_ = false;
    RunLoop::drain();
    return true;
}

}  // namespace qf
