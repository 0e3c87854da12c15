/*
 * Tests that the main dispatch queue is drained by the Qt event loop: tasks from other threads run
 * on the GUI thread in the order they were queued, a task queued by a task runs alongside Qt
 * timers, and delayed tasks wait on the dispatch clock rather than wall time.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/dispatch.h"
#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

// The tests run inside the Qt event loop's application with the bridge in
// place (see the Qt test main): the main queue is drained by Qt alone.

TEST(MainQueueBridge, TasksFromOtherThreadsRunOnTheGuiThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> allQueued{false};
    // order is only touched by tasks on the main thread, so it needs no lock.
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            DispatchQueue::main()->async([&order, i] {
                EXPECT_TRUE(isMainThread());
                order.push_back(i);
            });
        }
        allQueued = true;
    });
    // Waits for both conditions, since the queue can drain before the producer has set allQueued.
    ASSERT_TRUE(test::processEventsUntil([&] { return allQueued && order.size() == 1000; }));
    producer.join();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(MainQueueBridge, TaskQueuedByATaskAndQtEventsInterleave) {
    bool inner = false;
    bool timerFired = false;
    // The nested task is queued while a task is running, and must still run, as must the
    // zero-delay timer.
    DispatchQueue::main()->async([&] { DispatchQueue::main()->async([&] { inner = true; }); });
    QTimer::singleShot(0, [&] { timerFired = true; });
    EXPECT_TRUE(test::processEventsUntil([&] { return inner && timerFired; }));
}

TEST(MainQueueBridge, DelayedCallsOnTheMainQueueFollowTheDispatchClock) {
    // The scope puts a manually advanced dispatch clock in place, so a two-second delay passes
    // only when the test advances it.
    test::ManualClockScope clock;
    bool fired = false;
    DispatchQueue::main()->asyncAfter(std::chrono::seconds(2), [&] { fired = true; });
    test::processPendingEvents();
    EXPECT_FALSE(fired);
    // Advancing by exactly the delay is enough to make the task due.
    clock.clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(test::processEventsUntil([&] { return fired; }));
}

}  // namespace
}  // namespace qf
