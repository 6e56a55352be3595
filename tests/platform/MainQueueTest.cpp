/*
 * Drives the main queue by hand from the test's own thread and checks the order in which blocks
 * run, the observers at a turn's end, cancelling, calls from other threads and queue-specific
 * values. Delayed blocks are tested on a virtual clock that moves only through advance, so no test
 * waits for real time. Queue and clock are shared by the whole process, hence the draining and
 * reset in TearDown.
 */
#include "platform/MainQueue.h"

#include "platform/DispatchQueue.h"
#include "support/MainQueuePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using vx::DispatchQueue;
using vx::MainQueue;

class MainQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        MainQueue::runUntilIdle();
        MainQueue::setVirtualClock(false);
    }
};

TEST_F(MainQueueTest, VirtualClockFiresDelayedBlocksInDueOrder) {
    MainQueue::setVirtualClock(true);
    auto main = DispatchQueue::main();
    std::string order;
    auto late = main->after(0.2, [&] { order += "C"; });
    main->after(0.1, [&] {
        order += "A";
        main->async([&] { order += "B"; });  // runs before the later delayed block
    });
    auto cancelled = main->after(0.15, [&] { order += "X"; });
    cancelled->cancel();

    MainQueue::advance(0.05);
    EXPECT_EQ(order, "");
    MainQueue::runUntilIdle();
    EXPECT_EQ(order, "") << "not due yet";
    // The clock goes from 0.05 to 0.15: A is due at 0.1, and the B it queues runs within the same
    // advance. X has come due as well but was cancelled.
    MainQueue::advance(0.1);
    EXPECT_EQ(order, "AB");
    MainQueue::advance(1.0);
    EXPECT_EQ(order, "ABC");
    EXPECT_FALSE(late->isCancelled());
}

TEST_F(MainQueueTest, CancelAfterDueButBeforeTheTurnStillHoldsTheBlockBack) {
    MainQueue::setVirtualClock(true);
    auto main = DispatchQueue::main();
    bool ran = false;
    // Declared ahead of the first block, which captures it by reference; it is assigned before
    // advance lets that block run.
    std::shared_ptr<vx::DelayedBlock> second;
    main->after(0.1, [&] { second->cancel(); });
    second = main->after(0.1, [&] { ran = true; });  // due at the same time, after the first
    MainQueue::advance(0.1);
    EXPECT_FALSE(ran);
}

TEST_F(MainQueueTest, ATurnRunsWhatWasQueuedThenItsTurnEndObservers) {
    std::vector<std::string> log;
    auto token = MainQueue::addTurnEndObserver([&] { log.push_back("end"); });
    auto main = DispatchQueue::main();
    main->async([&] {
        log.push_back("1");
        main->async([&] { log.push_back("3"); });  // next turn
    });
    main->async([&] { log.push_back("2"); });

    EXPECT_TRUE(MainQueue::runOnce());
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "end"}));
    EXPECT_TRUE(MainQueue::runOnce());
    // With nothing queued the turn returns false, yet the observers still run, which accounts for
    // the last "end" in the log.
    EXPECT_FALSE(MainQueue::runOnce());
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "end", "3", "end", "end"}));

    MainQueue::removeTurnEndObserver(token);
    MainQueue::runOnce();
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(MainQueueTest, SyncFromAnotherThreadRunsOnTheMainThreadWhenPumped) {
    vx::test::MainQueuePump pump;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // The worker's sync waits for this thread to run its block, so the queue must be pumped before
    // the join; joining first would deadlock.
    ASSERT_TRUE(pump.runUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MainQueueTest, MainThreadCodeSeesTheMainQueuesSpecifics) {
    static const char kKey[] = "main-key";
    auto main = DispatchQueue::main();
    main->setSpecific(kKey, std::make_shared<int>(7));
    auto other = DispatchQueue::serial("other");
    EXPECT_NE(DispatchQueue::getSpecific(kKey), nullptr);
    EXPECT_TRUE(main->isCurrent());
    // The block belongs to another queue, so main's value is hidden from it even though the main
    // thread made the call.
    other->sync([&] { EXPECT_EQ(DispatchQueue::getSpecific(kKey), nullptr); });
    void* inBlock = nullptr;
    main->async([&] { inBlock = DispatchQueue::getSpecific(kKey); });
    MainQueue::runOnce();
    EXPECT_NE(inBlock, nullptr);
    // Starts as true so that the check fails unless the thread really wrote its result.
    bool elsewhere = true;
    std::thread([&] { elsewhere = DispatchQueue::getSpecific(kKey) != nullptr || main->isCurrent(); }).join();
    EXPECT_FALSE(elsewhere);
    // The main queue outlives the test, so the value is taken off again.
    main->setSpecific(kKey, nullptr);
    EXPECT_EQ(DispatchQueue::getSpecific(kKey), nullptr);
}

}  // namespace
