/*
 * Checks Observable<T>: set stores the value and then calls each observer in registration order
 * with it. observe can also call the new observer at once with the current value, and returns a
 * Subscription whose reset ends the observation, even after the Observable is gone.
 */
#include "platform/core/observable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qf {
namespace {

TEST(Observable, EverySetNotifiesAfterStoringEvenWithoutAChange) {
    Observable<int> value(1);
    std::vector<std::pair<int, int>> seen;  // (argument, value read inside)
    // Reading value.get() inside the callback shows that the new value is stored before observers
    // run; set(1) on a value already 1 still notifies.
    auto subscription = value.observe([&](const int& v) { seen.emplace_back(v, value.get()); });
    value.set(1);
    value.set(2);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
}

TEST(Observable, InitialNotificationAndOrderOfObservers) {
    Observable<std::string> value("a");
    std::vector<std::string> calls;
    auto first = value.observe([&](const std::string& v) { calls.push_back("first " + v); }, true);
    auto second = value.observe([&](const std::string& v) { calls.push_back("second " + v); });
    value.set("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"first a", "first b", "second b"}));
}

TEST(Observable, SubscriptionEndsTheObservationAndMayOutliveTheValue) {
    int calls = 0;
    Subscription kept;
    {
        Observable<int> value;
        kept = value.observe([&](const int&) { ++calls; });
        Subscription dropped = value.observe([&](const int&) { calls += 100; });
        dropped.reset();
        value.set(1);
    }
    EXPECT_EQ(calls, 1);
    kept.reset();  // the observable is gone: nothing to remove, nothing breaks
}

TEST(Observable, ObserverMayRemoveALaterObserverOrSetAgain) {
    Observable<int> value;
    std::optional<Subscription> later;
    std::vector<int> seen;
    auto first = value.observe([&](const int& v) {
        seen.push_back(v);
        later.reset();             // the second observer is not called any more
        if (v == 1) value.set(2);  // a nested set is delivered in full
    });
    later = value.observe([&](const int& v) { seen.push_back(-v); });
    // On set(1), the first observer records 1 and drops the second, then its nested set(2) records
    // 2; the second observer is never called.
    value.set(1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace qf
