/*
 * Checks NotificationCenter through what its observers record: each test registers lambdas that
 * push into a local vector or counter, posts, then compares the record with what it expects.
 * Observers run synchronously on the posting thread in registration order, and a name of
 * std::nullopt or an empty string matches every post. A registration can be removed by owner
 * address, by owner and name, or by the token addObserverForName returns, and this works even from
 * inside a callback while a post is being delivered. Posts may nest, and posts and registrations
 * may run on several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/notification_center.h"

namespace qf {
namespace {

// Payload passed as a notification's object, wrapped in a shared_ptr so the observer can any_cast
// it back out of the std::any.
struct Account {
    std::string screenName;
};

TEST(NotificationCenter, DeliversByNameInRegistrationOrderWithObjectAndUserInfo) {
    NotificationCenter center;
    std::vector<std::string> calls;
    int owner = 0;
    // The owner is used only for its address, which keys the registration; its value is never
    // read.
    center.addObserver(&owner, std::string("accountsAddedNotification"), [&](const Notification& n) {
        // any_cast on a pointer to the std::any yields null instead of throwing when the stored
        // type differs, so a wrong payload type fails the ASSERT rather than ending the test with
        // an exception.
        const auto* account = std::any_cast<std::shared_ptr<Account>>(&n.object);
        ASSERT_NE(account, nullptr);
        calls.push_back("owner:" + (*account)->screenName);
    });
    // Both the null name here and the empty name below act as wildcards: the expected record shows
    // each of them receiving all three posts, including somethingElse, which no named observer
    // matches.
    center.addObserverForName(std::nullopt, [&](const Notification& n) { calls.push_back("any:" + n.name); });
    center.addObserverForName(std::string(),
                              [&](const Notification& n) { calls.push_back("empty:" + n.name); });
    center.addObserverForName(std::string("ChirpCallbackNotificationName"), [&](const Notification& n) {
        const auto& url =
            std::any_cast<const std::string&>(n.userInfo.at("ChirpCallbackNotificationOptionsURLKey"));
        calls.push_back("token:" + url);
    });

    center.post("accountsAddedNotification", std::make_shared<Account>(Account{"alice"}));
    center.post("ChirpCallbackNotificationName", {},
                {{"ChirpCallbackNotificationOptionsURLKey",
                  std::string("com.brindlewick.quillframe.oauth://success?oauth_verifier=v")}});
    center.post("somethingElse");

    // Within each post, observers run in registration order: the owner's observer first, then the
    // two wildcards, and the userInfo observer, registered last, after them.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "owner:alice", "any:accountsAddedNotification", "empty:accountsAddedNotification",
                         "any:ChirpCallbackNotificationName", "empty:ChirpCallbackNotificationName",
                         "token:com.brindlewick.quillframe.oauth://success?oauth_verifier=v",
                         "any:somethingElse", "empty:somethingElse"}));
}

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    center.addObserverForName(std::string("n"),
                              [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id poster;
    // Posting from a new thread shows that delivery happens on the poster's own thread; the check
    // inside the lambda runs before join, so it sees the state at the moment post returns.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("n");
        EXPECT_EQ(seen, poster);  // already delivered when post returns
    }).join();
    EXPECT_EQ(seen, poster);
}

// Observers that change the registrations while a post is being delivered.
TEST(NotificationCenter, RemovalDuringDelivery) {
    struct Case {
        const char* what;
        int removeAt;      // which observer (0..3) removes
        int removeTarget;  // whose registration it removes
        std::vector<int> firstPost;
        std::vector<int> secondPost;
    };
    // A removal takes effect at once for observers not yet reached in the current post and never
    // undoes a call already made: observer 1 removing 3 stops 3 in the first post, while 2
    // removing 0 shows only in the second.
    const std::vector<Case> cases = {
        {"removes itself", 1, 1, {0, 1, 2, 3}, {0, 2, 3}},
        {"removes a later one", 1, 3, {0, 1, 2}, {0, 1, 2}},
        {"removes an earlier one", 2, 0, {0, 1, 2, 3}, {1, 2, 3}},
        {"last removes itself", 3, 3, {0, 1, 2, 3}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationCenter center;
        std::vector<int> calls;
        int owners[4];
        for (int i = 0; i < 4; ++i) {
            // Capturing i by value gives each callback its own index, and each registration is
            // keyed on a distinct owner address so that removal by owner hits exactly one of them.
            center.addObserver(&owners[i], std::string("n"), [&, i](const Notification&) {
                calls.push_back(i);
                if (i == c.removeAt) {
                    center.removeObserver(&owners[c.removeTarget]);
                }
            });
        }
        center.post("n");
        EXPECT_EQ(calls, c.firstPost);
        calls.clear();
        center.post("n");
        EXPECT_EQ(calls, c.secondPost);
    }
}

TEST(NotificationCenter, TokenObserverRemovesItselfAndRunsOnce) {
    NotificationCenter center;
    int runs = 0;
    ObserverToken token;
    // The lambda captures token by reference, and the assignment finishes before any post, so the
    // callback removes its own registration; the second post then reaches no one and runs stays at
    // 1.
    token = center.addObserverForName(std::string("callback"), [&](const Notification&) {
        center.removeObserver(token);
        ++runs;
    });
    center.post("callback");
    center.post("callback");
    EXPECT_EQ(runs, 1);
}

TEST(NotificationCenter, RemovingByOwnerCoversEveryNameAndLeavesOthers) {
    NotificationCenter center;
    int a = 0, b = 0;
    int ownerA = 0, ownerB = 0;
    center.addObserver(&ownerA, std::string("x"), [&](const Notification&) { ++a; });
    center.addObserver(&ownerA, std::nullopt, [&](const Notification&) { ++a; });
    center.addObserver(&ownerB, std::string("x"), [&](const Notification&) { ++b; });
    // ownerA has a registration for x and a wildcard one, so a single post of x counts a twice,
    // from 0 to 2.
    center.post("x");
    EXPECT_EQ(a, 2);
    // Removing by owner alone drops every registration of ownerA, the wildcard included, and
    // leaves ownerB's registration in place.
    center.removeObserver(&ownerA);
    center.post("x");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    center.removeObserver(&ownerB, "other");  // another name: stays
    center.post("x");
    EXPECT_EQ(b, 3);
    // With the matching name, ownerB's only registration goes, so the next post leaves b at 3.
    center.removeObserver(&ownerB, "x");
    center.post("x");
    EXPECT_EQ(b, 3);
}

TEST(NotificationCenter, ObserversMayPostAndRegisterWhileBeingCalled) {
    NotificationCenter center;
    std::vector<std::string> calls;
    int owner = 0;
    center.addObserver(&owner, std::string("outer"), [&](const Notification&) {
        calls.emplace_back("outer");
        center.post("inner");  // no lock held: a nested post works
        // Registered while outer is being delivered, this observer is not called in that post;
        // once owner is removed, it is the only outer observer left.
        center.addObserverForName(std::string("outer"),
                                  [&](const Notification&) { calls.emplace_back("late"); });
    });
    center.addObserverForName(std::string("inner"),
                              [&](const Notification&) { calls.emplace_back("inner"); });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));  // "late" joined after the post began
    calls.clear();
    center.removeObserver(&owner);
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrations) {
    NotificationCenter center;
    // Atomic because four poster threads run this observer concurrently.
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    center.addObserverForName(std::string("tick"), [&](const Notification&) { ++delivered; });
    // Keeps adding and removing no-op wildcard observers while posts run, so registration races
    // with delivery without changing any count.
    std::thread churn([&] {
        while (!stop) {
            auto token = center.addObserverForName(std::nullopt, [](const Notification&) {});
            center.removeObserver(token);
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                center.post("tick");
            }
        });
    }
    for (auto& p : posters) {
        p.join();
    }
    stop = true;
    churn.join();
    // Four threads times 500 posts gives 2000, so each tick reached the single counting observer
    // exactly once.
    EXPECT_EQ(delivered.load(), 2000);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance) {
    // defaultCenter returns a reference to the same object on every call.
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace qf
