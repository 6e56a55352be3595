/*
 * Checks which observers a post reaches, in what order and on which thread. A plain post calls the
 * matching observers on the posting thread, while a post meant for the main thread, made from a
 * worker, waits until the main queue is run. The tests that hold an ObserverToken use the shared
 * default center, so their observers must be gone before the locals they capture.
 */
#include "platform/NotificationCenter.h"

#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"
#include "support/MainQueuePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using vx::Notification;
using vx::NotificationCenter;
using vx::ObserverToken;

TEST(NotificationCenter, DeliversByNameAndSenderInTheOrderObserversWereAdded) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> log;
    auto any = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("any"); });
    auto onlyA = center.addObserver("N", &senderA, [&](const Notification& n) {
        log.push_back("A");
        EXPECT_EQ(n.object, &senderA);
        ASSERT_TRUE(n.userInfo.contains("value"));
        EXPECT_EQ(n.userInfo.find("value")->toInt64(), 3);
    });
    // The returned token is dropped and the observer stays registered; only its name keeps it out
    // of the log.
    center.addObserver("Other", nullptr, [&](const Notification&) { log.push_back("other"); });

    struct Case {
        const void* sender;
        std::vector<std::string> expected;
    };
    // A null sender at registration matches any post, but a null sender in a post does not match
    // an observer bound to senderA, so the last case logs "any" alone.
    for (const Case& c : {Case{&senderA, {"any", "A"}}, Case{&senderB, {"any"}}, Case{nullptr, {"any"}}}) {
        log.clear();
        center.post("N", c.sender, vx::Dictionary{{"value", 3}});
        EXPECT_EQ(log, c.expected);
    }
    center.removeObserver(any);
    center.removeObserver(onlyA);
    log.clear();
    center.post("N", &senderA);
    EXPECT_TRUE(log.empty());
}

TEST(NotificationCenter, RemovalAndAdditionDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> log;
    NotificationCenter::Token second = 0, added = 0;
    // The callback captures the tokens by reference and reads them when the post runs, by which
    // time both first and second have been assigned.
    NotificationCenter::Token first = center.addObserver("N", nullptr, [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(second);
        center.removeObserver(first);
        added = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("added"); });
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("second"); });
    center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("third"); });

    center.post("N");
    // The first observer removes second before its turn, so second is skipped; the one added
    // meanwhile has to wait for the next post, where it comes after third.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    log.clear();
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"third", "added"}));
}

TEST(NotificationCenter, ObserverTokenRemovesWhenDestroyedOrReplaced) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        ObserverToken token(center.addObserver("TokenTest", nullptr, [&](const Notification&) { ++calls; }));
        ObserverToken moved(std::move(token));
        center.post("TokenTest");
        // The new observer is registered before the assignment ends the old one. The sum shows
        // each step: 1 from the first post, 10 from the second, nothing after the scope, so 11; an
        // old observer left in place would give 12.
        moved = ObserverToken(center.addObserver("TokenTest", nullptr, [&](const Notification&) { calls += 10; }));
        center.post("TokenTest");
    }
    center.post("TokenTest");
    EXPECT_EQ(calls, 11);
}

TEST(NotificationCenter, PostDeliversOnThePostingThread) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver("N", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        center.post("N");
    });
    // The join also orders the worker's writes before the reads below.
    t.join();
    EXPECT_EQ(deliveredOn, worker);
}

TEST(NotificationCenter, PostOnMainWaitsForTheMainQueueFromAWorker) {
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::thread::id> deliveredOn;
    // Declared after the vector it fills, so the token is destroyed first. The callback needs no
    // lock, since it runs on the main thread alone.
    ObserverToken token(center.addObserver("OnMain", nullptr, [&](const Notification&) {
        deliveredOn.push_back(std::this_thread::get_id());
    }));
    // The join returns before the main queue is run, so the worker's post cannot be waiting for
    // its delivery.
    std::thread([&] { center.postOnMain(Notification{"OnMain", nullptr, {}, {}}); }).join();
    EXPECT_TRUE(deliveredOn.empty());
    vx::MainQueue::runUntilIdle();
    ASSERT_EQ(deliveredOn.size(), 1u);
    EXPECT_EQ(deliveredOn[0], std::this_thread::get_id());

    center.postOnMain(Notification{"OnMain", nullptr, {}, {}});  // on the main thread: at once
    EXPECT_EQ(deliveredOn.size(), 2u);
}

// Observers come and go on one thread while two others post; meant for the
// ThreadSanitizer build as much as for the count.
TEST(NotificationCenter, AddRemoveAndPostFromSeveralThreads) {
    NotificationCenter center;
    std::atomic<int> steady{0};
    // Registered before the threads start, so no post can miss it: 2 posters times 2000 posts make
    // 4000.
    auto kept = center.addObserver("N", nullptr, [&](const Notification&) { steady.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            auto t = center.addObserver("N", nullptr, [](const Notification&) {});
            center.removeObserver(t);
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < 2; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) center.post("N");
        });
    for (auto& t : posters) t.join();
    // Set only once the posters are done, so that observers keep coming and going during the
    // posts.
    stop = true;
    churn.join();
    center.removeObserver(kept);
    EXPECT_EQ(steady.load(), 4000);
}

}  // namespace
