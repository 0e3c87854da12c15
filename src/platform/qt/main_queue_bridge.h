#pragma once

// Drives the platform core's main queue from the Qt event loop: every task
// queued on DispatchQueue::main() wakes the GUI thread through a posted
// event, and the event drains the queue there. No second loop, no polling.
// One bridge exists while the application runs; create it on the GUI thread
// after the QApplication.

#include <QObject>

#include <atomic>

namespace qf {

class MainQueueBridge final : public QObject {
public:
    MainQueueBridge();
    ~MainQueueBridge() override;
    MainQueueBridge(const MainQueueBridge&) = delete;
    MainQueueBridge& operator=(const MainQueueBridge&) = delete;

protected:
    bool event(QEvent* event) override;

private:
    void wake();

    // True while a drain event is posted and has not run yet, so that a burst
    // of tasks posts one event.
    std::atomic<bool> posted_{false};
};

}  // namespace qf
