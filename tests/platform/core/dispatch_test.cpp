#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "support/manual_clock_scope.h"

namespace qf {
namespace {

using namespace std::chrono_literals;

TEST(MainQueue, RunsTasksInOrderOnTheMainThreadAndNeverInline) {
    ASSERT_TRUE(isMainThread());
    auto main = DispatchQueue::main();
    EXPECT_TRUE(main->isCurrent());
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        main->async([&order, i] {
            EXPECT_TRUE(isMainThread());
            EXPECT_TRUE(DispatchQueue::main()->isCurrent());
            order.push_back(i);
        });
    }
    EXPECT_TRUE(order.empty());  // nothing ran inside async()
    EXPECT_EQ(RunLoop::drain(), 5u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, DrainRunsOnlyWhatWasReadyAndWorkerPostsReachTheMainThread) {
    auto main = DispatchQueue::main();
    int ran = 0;
    main->async([&] {
        ++ran;
        DispatchQueue::main()->async([&] { ++ran; });  // queued for the next drain
    });
    EXPECT_EQ(RunLoop::drain(), 1u);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(RunLoop::drain(), 1u);
    EXPECT_EQ(ran, 2);

    std::atomic<bool> workerOffMain{false};
    bool arrivedOnMain = false;
    std::thread worker([&] {
        workerOffMain = !isMainThread() && !DispatchQueue::main()->isCurrent();
        DispatchQueue::main()->async([&] { arrivedOnMain = isMainThread(); });
    });
    EXPECT_TRUE(RunLoop::runUntil([&] { return arrivedOnMain; }));
    worker.join();
    EXPECT_TRUE(workerOffMain);
}

TEST(MainQueue, DrainOffTheMainThreadDoesNothing) {
    bool ran = false;
    DispatchQueue::main()->async([&] { ran = true; });
    std::size_t drained = 99;
    std::thread([&] { drained = RunLoop::drain(); }).join();
    EXPECT_EQ(drained, 0u);
    EXPECT_FALSE(ran);
    RunLoop::drain();
    EXPECT_TRUE(ran);
}

TEST(MainQueue, WakeHandlerHearsEveryPost) {
    std::atomic<int> wakes{0};
    setMainQueueWakeHandler([&] { ++wakes; });
    DispatchQueue::main()->async([] {});
    std::thread([] { DispatchQueue::main()->async([] {}); }).join();
    setMainQueueWakeHandler(nullptr);
    DispatchQueue::main()->async([] {});
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(RunLoop::drain(), 3u);
}

TEST(MainQueue, AReplacedWakeHandlerHasReturnedEverywhereOnceTheReplacementReturns) {
    // Whatever the handler reaches (the Qt bridge) goes once it is replaced:
    // a call that another thread began must have ended by then.
    std::atomic<bool> inside{false};
    std::atomic<bool> letGo{false};
    std::atomic<bool> ended{false};
    setMainQueueWakeHandler([&] {
        inside = true;
        while (!letGo) std::this_thread::yield();
        ended = true;
    });
    std::thread poster([] { DispatchQueue::main()->async([] {}); });
    while (!inside) std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        letGo = true;
    });
    setMainQueueWakeHandler(nullptr);
    EXPECT_TRUE(ended.load());
    releaser.join();
    poster.join();
    EXPECT_EQ(RunLoop::drain(), 1u);
}

TEST(RunLoop, RunUntilGivesUpAfterTheTimeout) {
    EXPECT_FALSE(RunLoop::runUntil([] { return false; }, 1ms));
}

TEST(GlobalQueue, RunsOffTheMainThreadAndKnowsItsQueue) {
    auto queue = DispatchQueue::global(QoS::userInitiated);
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(queue, DispatchQueue::global(QoS::userInitiated));
    EXPECT_NE(queue, DispatchQueue::global(QoS::background));
    std::atomic<bool> done{false};
    bool onMain = true, current = false, otherCurrent = true;
    queue->async([&] {
        onMain = isMainThread();
        current = DispatchQueue::global(QoS::userInitiated)->isCurrent();
        otherCurrent = DispatchQueue::global(QoS::utility)->isCurrent();
        done = true;
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return done.load(); }));
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(current);
    EXPECT_FALSE(otherCurrent);
}

TEST(GlobalQueue, ManyBlockedTasksStillAllRun) {
    // Every task waits until all have started: the pool must grow past its
    // usual size instead of starving the later tasks.
    constexpr int kTasks = 24;
    std::latch allStarted(kTasks);
    std::atomic<int> finished{0};
    for (int i = 0; i < kTasks; ++i) {
        DispatchQueue::global()->async([&] {
            allStarted.arrive_and_wait();
            ++finished;
        });
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return finished.load() == kTasks; }));
}

TEST(GlobalQueue, WorkHandedOverOneTaskAtATimeIsNeverLeftWaiting) {
    // A worker that runs out of work looks out for more a short while before
    // it sleeps. Hand-overs that arrive while it watches, as it gives up, and
    // after it fell asleep must all be taken: a missed one would wait forever,
    // as nothing else is submitted meanwhile.
    const std::chrono::microseconds gaps[] = {0us, 100us, 450us, 500us, 550us, 2000us};
    for (std::size_t i = 0; i < 300; ++i) {
        std::this_thread::sleep_for(gaps[i % std::size(gaps)]);
        bool back = false;
        DispatchQueue::global(QoS::utility)->async([&back] {
            DispatchQueue::main()->async([&back] { back = true; });
        });
        ASSERT_TRUE(RunLoop::runUntil([&] { return back; }, 5s)) << "hand-over " << i;
    }

    // Several submitters at once, each pausing now and then, so that workers
    // keep going from work to watching to sleep and back.
    constexpr int kSubmitters = 6;
    constexpr int kTasksEach = 400;
    std::atomic<int> ran{0};
    std::vector<std::jthread> submitters;
    for (int t = 0; t < kSubmitters; ++t) {
        submitters.emplace_back([&ran, t] {
            for (int i = 0; i < kTasksEach; ++i) {
                DispatchQueue::global(i % 2 ? QoS::utility : QoS::userInitiated)->async([&ran] { ++ran; });
                if ((i + t) % 50 == 0) std::this_thread::sleep_for(700us);
            }
        });
    }
    submitters.clear();
    ASSERT_TRUE(RunLoop::runUntil([&] { return ran.load() == kSubmitters * kTasksEach; }, 10s));
}

TEST(GlobalQueue, SyncWaitsForTheTaskAndRunsItOnTheQueue) {
    int value = 0;
    bool onQueue = false;
    DispatchQueue::global()->sync([&] {
        value = 42;
        onQueue = DispatchQueue::global()->isCurrent();
    });
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueue, KeepsOrderAndRunsOneTaskAtATimeUnderLoad) {
    auto queue = DispatchQueue::serial("com.brindlewick.quillFrame.test");
    EXPECT_EQ(queue->label(), "com.brindlewick.quillFrame.test");
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 2000;
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> total{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                queue->async([&, p, i] {
                    if (inFlight.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen[static_cast<std::size_t>(p)].push_back(i);
                    inFlight.fetch_sub(1);
                    ++total;
                });
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return total.load() == kProducers * kPerProducer; }));
    queue->sync([] {});  // the queue's memory writes are visible after sync
    EXPECT_FALSE(overlapped);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i) {
            ASSERT_EQ(list[static_cast<std::size_t>(i)], i);
        }
    }
}

TEST(SerialQueue, AsyncFromItsOwnTaskRunsAfterThatTaskFinishes) {
    auto queue = DispatchQueue::serial("inline-check");
    std::atomic<bool> outerFinished{false};
    std::atomic<bool> innerSawOuterFinished{false};
    std::atomic<bool> done{false};
    bool outerCurrent = false;
    queue->async([&] {
        outerCurrent = queue->isCurrent();
        queue->async([&] {
            innerSawOuterFinished = outerFinished.load();
            done = true;
        });
        outerFinished = true;
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return done.load(); }));
    EXPECT_TRUE(innerSawOuterFinished);
    queue->sync([] {});
    EXPECT_TRUE(outerCurrent);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(SerialQueue, SyncToTheMainQueueFromAWorker) {
    auto queue = DispatchQueue::serial("to-main");
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    queue->async([&] {
        DispatchQueue::main()->sync([&] { ranOnMain = isMainThread(); });
        done = true;
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(SerialQueue, AQueueOutlivesItsLastHandleUntilItsTasksRan) {
    std::atomic<int> ran{0};
    {
        auto queue = DispatchQueue::serial("short-lived");
        for (int i = 0; i < 100; ++i) {
            queue->async([&] { ++ran; });
        }
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return ran.load() == 100; }));
}

// How the calling thread is scheduled.
struct Scheduling {
    int policy = 0;
    int nice = 0;
    bool operator==(const Scheduling&) const = default;
    // The background priority: nice 10 at least, the ordinary policy.
    bool background() const { return policy == SCHED_OTHER && nice >= 10; }
};

Scheduling schedulingOfThisThread() {
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
}

TEST(QualityOfService, BackgroundWorkAndTheThreadsItStartsRunAtALowerPriority) {
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> queue;
        bool background;
    };
    const Case cases[] = {
        {"global background", DispatchQueue::global(QoS::background), true},
        {"serial background", DispatchQueue::serial("background", QoS::background), true},
        {"global default", DispatchQueue::global(), false},
        {"global user-initiated", DispatchQueue::global(QoS::userInitiated), false},
        {"global utility", DispatchQueue::global(QoS::utility), false},
        {"serial default", DispatchQueue::serial("ordinary"), false},
    };
    // Ordinary work runs as the process does (which may be niced already).
    const Scheduling ordinary = schedulingOfThisThread();
    ASSERT_EQ(ordinary.policy, SCHED_OTHER);
    // In turns, so that ordinary work comes after background work and would
    // find a worker that background work had lowered.
    for (int turn = 0; turn < 3; ++turn) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Scheduling task;
            Scheduling started;
            c.queue->sync([&] {
                task = schedulingOfThisThread();
                std::thread([&] { started = schedulingOfThisThread(); }).join();
            });
            if (c.background) {
                EXPECT_TRUE(task.background());
                EXPECT_TRUE(started.background());
                // A process niced as far already keeps its value.
                if (!ordinary.background()) {
                    EXPECT_NE(task, ordinary);
                }
            } else {
                EXPECT_EQ(task, ordinary);
                EXPECT_EQ(started, ordinary);
            }
        }
    }
}

// Delayed work with a clock that moves only when the test says so.
class ManualClockTest : public ::testing::Test {
protected:
    test::ManualClockScope manual;
    const std::shared_ptr<ManualClock> clock = manual.clock;
};

TEST_F(ManualClockTest, DelayedCallsFireInDeadlineOrderWhenTheirTimeComes) {
    EXPECT_EQ(dispatchClock(), clock);
    std::vector<int> fired;
    auto main = DispatchQueue::main();
    main->asyncAfter(100ms, [&] { fired.push_back(100); });
    main->asyncAfter(50ms, [&] { fired.push_back(50); });
    main->asyncAfter(200ms, [&] { fired.push_back(200); });
    main->asyncAfter(50ms, [&] { fired.push_back(51); });  // same deadline: submission order

    const TimePoint before = clock->now();
    clock->advance(49ms);
    EXPECT_EQ(clock->now() - before, 49ms);
    RunLoop::drain();
    EXPECT_TRUE(fired.empty());

    clock->advance(1ms);
    RunLoop::drain();
    EXPECT_EQ(fired, (std::vector<int>{50, 51}));

    clock->advance(10s);
    RunLoop::drain();
    EXPECT_EQ(fired, (std::vector<int>{50, 51, 100, 200}));
    EXPECT_EQ(clock->elapsed(), 10s + 50ms);
}

TEST_F(ManualClockTest, DelayedCallsOnASerialQueueAndZeroDelay) {
    auto queue = DispatchQueue::serial("delayed");
    std::mutex mutex;
    std::vector<int> fired;
    std::atomic<int> count{0};
    auto record = [&](int v) {
        return [&, v] {
            std::lock_guard lock(mutex);
            fired.push_back(v);
            ++count;
        };
    };
    queue->asyncAfter(3s, record(3));
    queue->asyncAfter(1s, record(1));
    queue->asyncAfter(0s, record(0));  // no delay: plain async
    ASSERT_TRUE(RunLoop::runUntil([&] { return count.load() == 1; }));
    clock->advance(5s);
    ASSERT_TRUE(RunLoop::runUntil([&] { return count.load() == 3; }));
    queue->sync([] {});
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 3}));
}

TEST_F(ManualClockTest, TimerTicksOncePerIntervalUntilCancelled) {
    int ticks = 0;
    auto timer = TimerSource::make(DispatchQueue::main(), 200ms, [&] { ++ticks; });
    clock->advance(1s);  // not resumed yet: nothing
    RunLoop::drain();
    EXPECT_EQ(ticks, 0);

    timer->resume();
    clock->advance(199ms);
    RunLoop::drain();
    EXPECT_EQ(ticks, 0);
    clock->advance(1ms);
    RunLoop::drain();
    EXPECT_EQ(ticks, 1);
    clock->advance(1s);  // five more intervals in one step
    RunLoop::drain();
    EXPECT_EQ(ticks, 6);

    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    clock->advance(1s);
    RunLoop::drain();
    EXPECT_EQ(ticks, 6);
}

TEST_F(ManualClockTest, TimerCancelledFromItsHandlerAndTicksAlreadyQueued) {
    int ticks = 0;
    std::shared_ptr<TimerSource> timer;
    timer = TimerSource::make(DispatchQueue::main(), 100ms, [&] {
        if (++ticks == 3) {
            timer->cancel();
        }
    });
    timer->resume();
    clock->advance(1s);  // ten ticks handed to the main queue...
    RunLoop::drain();    // ...but none starts after the third cancelled it
    EXPECT_EQ(ticks, 3);
    clock->advance(1s);
    RunLoop::drain();
    EXPECT_EQ(ticks, 3);
    timer.reset();
}

TEST_F(ManualClockTest, TimerOnASerialQueue) {
    auto queue = DispatchQueue::serial("timer");
    std::atomic<int> ticks{0};
    bool onQueue = true;
    auto timer = TimerSource::make(queue, 1s, [&] {
        onQueue = onQueue && queue->isCurrent();
        ++ticks;
    });
    timer->resume();
    timer->resume();  // a second resume changes nothing
    clock->advance(4s);
    ASSERT_TRUE(RunLoop::runUntil([&] { return ticks.load() == 4; }));
    timer->cancel();
    queue->sync([] {});
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(ticks.load(), 4);
}

TEST(SteadyClock, DelayedCallFiresWithTheRealClock) {
    std::atomic<bool> fired{false};
    DispatchQueue::global()->asyncAfter(1ms, [&] { fired = true; });
    EXPECT_TRUE(RunLoop::runUntil([&] { return fired.load(); }));
}

}  // namespace
}  // namespace qf

namespace qf {
namespace {

// Work still queued, scheduled or running when the process exits must neither
// hang the exit nor touch torn-down machinery (the sanitizers report either).
TEST(DispatchExit, ProcessExitsCleanlyWithWorkOutstanding) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto serial = DispatchQueue::serial("exit");
            std::atomic<bool> running{false};
            DispatchQueue::global()->async([&running] {
                running = true;
                // Still at work while the exit tears things down.
                for (int i = 0; i < 3000; ++i) {
                    DispatchQueue::global(QoS::background)->async([] {});
                    DispatchQueue::main()->async([] {});
                    NotificationCenter::defaultCenter().post("exiting");
                    (void)UserDefaults::standard()->integerForKey("bitRate15");
                    (void)dispatchClock()->now();
                }
            });
            for (int i = 0; i < 100; ++i) {
                serial->async([] {});
                DispatchQueue::main()->async([] {});
            }
            serial->asyncAfter(std::chrono::hours(1), [] {});
            auto timer = TimerSource::make(serial, std::chrono::milliseconds(1), [] {});
            timer->resume();
            while (!running) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A library's lazily made static (here a probe with a virtual function) is
// destroyed at exit; shutdownDispatch() must wait for the task that uses it.
struct ExitProbe {
    virtual ~ExitProbe() = default;
    virtual int value() const { return 1; }
};

const ExitProbe& exitProbe() {
    static const ExitProbe probe;
    return probe;
}

TEST(DispatchExit, ShutdownWaitsForRunningTasksAndDropsLaterWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{false};
            static std::atomic<bool> finished{false};
            static std::atomic<bool> ranAfterShutdown{false};
            DispatchQueue::global()->async([] {
                started = true;
                long sum = 0;
                for (int i = 0; i < 2'000'000; ++i) {
                    sum += exitProbe().value();
                }
                finished = sum == 2'000'000;
            });
            while (!started) {
                std::this_thread::yield();
            }
            shutdownDispatch();
            DispatchQueue::global()->async([] { ranAfterShutdown = true; });
            DispatchQueue::serial("after")->async([] { ranAfterShutdown = true; });
            // A worker that still took the work would have run it by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::exit(finished && !ranAfterShutdown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Work that can no longer run is let go, also when a task owns its own
// serial queue (as a URL session's last delivery does): nothing may keep
// itself alive past the shutdown.
TEST(DispatchExit, WorkOfASerialQueueThatCanNoLongerRunIsReleased) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> released{false};
            struct Owned {
                ~Owned() { released = true; }
            };
            shutdownDispatch();
            auto queue = DispatchQueue::serial("owns itself");
            auto owned = std::make_shared<Owned>();
            queue->async([queue, owned] {});
            owned.reset();
            queue.reset();
            std::exit(released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Work a shutdown drops runs its clean-up before the shutdown waits for the
// running tasks, since a running task may wait for what the clean-up does
// (as a reader's shutdown waits for its dropped prefetch to say it is done).
TEST(DispatchExit, DroppedWorkIsCleanedUpBeforeTheWaitForRunningTasks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::mutex mutex;
            static std::condition_variable changed;
            static std::size_t started = 0;
            static std::size_t finished = 0;
            static bool cleanedUp = false;
            // Every worker the pool may have waits for the clean-up.
            for (std::size_t i = 0; i < maximumWorkerThreads; ++i) {
                DispatchQueue::global()->async([] {
                    std::unique_lock lock(mutex);
                    ++started;
                    changed.notify_all();
                    changed.wait(lock, [] { return cleanedUp; });
                    ++finished;
                });
            }
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [] { return started == maximumWorkerThreads; });
            }
            // No worker is free for it: it waits in the pool until the shutdown drops it.
            DispatchQueue::global()->async(unlessDropped([] {},
                                                         [] {
                                                             const std::lock_guard lock(mutex);
                                                             cleanedUp = true;
                                                             changed.notify_all();
                                                         }));
            testing::internal::CaptureStderr();
            shutdownDispatch();
            const std::string printed = testing::internal::GetCapturedStderr();
            const std::lock_guard lock(mutex);
            std::_Exit(finished == maximumWorkerThreads && printed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qf
