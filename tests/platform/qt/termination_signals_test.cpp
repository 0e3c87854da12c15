#include "platform/qt/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "platform/core/dispatch.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

// Signals raised in the test's own process: the handler runs on the GUI
// thread, from Qt's event loop, once per signal and in their order.
TEST(TerminationSignals, EachEndingSignalReachesTheHandlerOnTheGuiThread) {
    const std::vector<int> ending = {SIGTERM, SIGHUP, SIGINT};
    std::vector<void (*)(int)> before;
    for (int number : ending) {
        struct sigaction found = {};
        ASSERT_EQ(::sigaction(number, nullptr, &found), 0);
        before.push_back(found.sa_handler);
    }
    std::vector<int> received;
    {
        const TerminationSignals signals([&](int number) {
            EXPECT_TRUE(isMainThread());
            received.push_back(number);
        });
        ASSERT_TRUE(signals.installed());
        // Only one lives at a time.
        EXPECT_FALSE(TerminationSignals([](int) {}).installed());

        std::raise(SIGTERM);
        std::thread([] { std::raise(SIGHUP); }).join();
        std::raise(SIGINT);
        EXPECT_TRUE(received.empty());  // nothing runs inside the signal handler
        ASSERT_TRUE(test::processEventsUntil([&] { return received.size() == 3; }));
        EXPECT_EQ(received, ending);
    }

    // Gone, it leaves the dispositions as it found them.
    for (std::size_t i = 0; i < ending.size(); ++i) {
        struct sigaction current = {};
        ASSERT_EQ(::sigaction(ending[i], nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, before[i]) << ending[i];
    }
    // And the next one may live.
    EXPECT_TRUE(TerminationSignals([](int) {}).installed());
}

}  // namespace
}  // namespace qf
