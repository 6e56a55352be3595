/*
 * Exercises serial queues from several threads: block order, sync on the calling thread, per-queue
 * values, delayed blocks, lifetime, and the aborts that replace deadlocks. Blocks write plain
 * locals of the test by reference, so a test must drain its queue, usually with an empty sync,
 * before it reads them or returns. Promises used as gates hold a queue still while work piles up
 * behind it, and waits on a worker's result are bounded so that a stuck queue fails the test.
 */
#include "platform/DispatchQueue.h"

#include "platform/DispatchInternal.h"
#include "platform/MainQueue.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vx::DispatchQueue;

// For state that other threads change without signalling, such as a worker leaving after its last
// block.
template <class Pred>
bool eventually(Pred pred) {
    return vx::test::waitUntil(pred, vx::test::kWaitLimit, 2ms);
}

TEST(DispatchQueue, RunsBlocksFirstInFirstOutOneAtATime) {
    auto queue = DispatchQueue::serial("fifo");
    constexpr int kThreads = 4, kBlocks = 2000;
    std::atomic<int> inFlight{0};
    int maxInFlight = 0;  // written only inside blocks, which the queue orders
    std::vector<int> lastSeen(kThreads, -1);
    int outOfOrder = 0, ran = 0;

    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t)
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                queue->async([&, t, i] {
                    // fetch_add returns the count before this block, so the + 1 includes it; two
                    // overlapping blocks would record 2.
                    maxInFlight = std::max(maxInFlight, inFlight.fetch_add(1) + 1);
                    // Order is promised only among one thread's submissions, so each submitter has
                    // its own sequence. Starting from -1, block 0 is the first one accepted.
                    if (i != lastSeen[t] + 1) ++outOfOrder;
                    lastSeen[t] = i;
                    ++ran;
                    inFlight.fetch_sub(1);
                });
        });
    for (auto& t : submitters) t.join();
    // With the submitters joined, all 8000 blocks are ahead of this empty one, so the plain
    // counters are final when it returns.
    queue->sync([] {});

    EXPECT_EQ(ran, kThreads * kBlocks);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(maxInFlight, 1);
}

TEST(DispatchQueue, SyncRunsOnTheCallersThreadAfterEarlierBlocks) {
    auto queue = DispatchQueue::serial("sync");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    int done = 0;
    queue->async([opened] { opened.wait(); });
    for (int i = 0; i < 100; ++i) queue->async([&] { ++done; });

    // Runs on two threads at once, so its results are locals of each call; the shared counter is
    // read only inside the queue.
    auto check = [&] {
        int seen = -1;
        std::thread::id ranOn;
        bool current = false;
        queue->sync([&] {
            seen = done;
            ranOn = std::this_thread::get_id();
            current = queue->isCurrent();
        });
        EXPECT_EQ(seen, 100);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(current);
        EXPECT_FALSE(queue->isCurrent());
    };
    std::thread other(check);  // most likely waits behind the gate
    // Must come before the main thread's own check, which would otherwise wait behind the gate
    // with nobody left to open it.
    gate.set_value();
    check();                   // the main thread too
    other.join();
}

TEST(DispatchQueue, AsyncSubmittedDuringSyncWaitsForIt) {
    auto queue = DispatchQueue::serial("held");
    std::atomic<bool> syncFinished{false};
    bool ranAfterSync = false;
    queue->sync([&] {
        // Queuing from inside the sync does not wait, so the outer block can go on to set the flag
        // this one reads.
        queue->async([&] { ranAfterSync = syncFinished.load(); });
        // Give a worker every chance to take the block early if holding were broken.
        std::this_thread::sleep_for(20ms);
        syncFinished = true;
    });
    // Drains the queued block, which writes to locals of this test.
    queue->sync([] {});
    EXPECT_TRUE(ranAfterSync);
}

// Nested sync from the main thread through three queues: each block runs on the
// main thread and sees the innermost queue's data.
TEST(DispatchQueue, NestedSyncSeesTheInnermostQueuesSpecifics) {
    static const char kKey[] = "key";
    auto a = DispatchQueue::serial("a"), b = DispatchQueue::serial("b"), c = DispatchQueue::serial("c");
    a->setSpecific(kKey, std::make_shared<int>(1));
    c->setSpecific(kKey, std::make_shared<int>(3));
    // Turns a missing value into 0, which is why neither queue stores 0.
    auto valueNow = [] {
        void* v = DispatchQueue::getSpecific(kKey);
        return v ? *static_cast<int*>(v) : 0;
    };
    const auto mainId = std::this_thread::get_id();
    std::vector<int> seen;
    std::vector<bool> onMain;
    a->sync([&] {
        seen.push_back(valueNow());
        b->sync([&] {
            seen.push_back(valueNow());  // b carries no value: null, not a's
            c->sync([&] {
                seen.push_back(valueNow());
                onMain.push_back(std::this_thread::get_id() == mainId);
                // All the queues held on the way in count as current, although the lookup sees
                // only the innermost.
                EXPECT_TRUE(a->isCurrent() && b->isCurrent() && c->isCurrent());
            });
            seen.push_back(valueNow());
        });
        seen.push_back(valueNow());
    });
    // On the way in a gives 1, b nothing and c 3; on the way out b gives nothing again and a gives
    // 1, so each return restores the outer queue's view.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 3, 0, 1}));
    EXPECT_EQ(onMain, std::vector<bool>{true});
    EXPECT_EQ(valueNow(), 0);

    // The same from a worker of c.
    std::promise<int> fromWorker;
    c->async([&] { a->sync([&] { fromWorker.set_value(valueNow()); }); });
    auto result = fromWorker.get_future();
    ASSERT_EQ(result.wait_for(vx::test::kWaitLimit * vx::test::kSanitizerSlowdown), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
}

TEST(DispatchQueue, AfterFiresAndCancelKeepsABlockFromRunning) {
    auto queue = DispatchQueue::serial("after");
    std::atomic<bool> cancelledRan{false};
    std::promise<void> fired;
    auto cancelled = queue->after(0.01, [&] { cancelledRan = true; });
    cancelled->cancel();
    auto kept = queue->after(0.05, [&] { fired.set_value(); });
    auto f = fired.get_future();
    // The kept block has the later deadline (0.05 against 0.01), so once it fires the cancelled
    // one's time has passed too. The sync then lets anything already queued run before the flag is
    // read.
    ASSERT_EQ(f.wait_for(vx::test::kWaitLimit * vx::test::kSanitizerSlowdown), std::future_status::ready);
    queue->sync([] {});
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(kept->isCancelled());
    EXPECT_FALSE(cancelledRan.load());
}

TEST(DispatchQueue, CancellingReleasesWhatTheBlockCaptured) {
    auto queue = DispatchQueue::serial("after-capture");
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    // The delay is far longer than the test, so only the cancel can release the capture.
    auto delayed = queue->after(3600, [captured] {});
    // Leaves the pending block as the sole owner of the value.
    captured.reset();
    EXPECT_FALSE(watch.expired());
    delayed->cancel();
    EXPECT_TRUE(watch.expired());
}

TEST(DispatchQueue, QueueLivesWhileBlocksAreQueuedAndWorkersLeaveWhenIdle) {
    auto queue = DispatchQueue::serial("lifetime");
    std::weak_ptr<DispatchQueue> watch = queue;
    std::promise<void> gate, done;
    std::shared_future<void> opened = gate.get_future().share();
    queue->async([opened] { opened.wait(); });
    queue->async([&] { done.set_value(); });
    // Drops the test's reference while the first block is still held at the gate, so the second
    // must run without it.
    queue.reset();
    gate.set_value();
    ASSERT_EQ(done.get_future().wait_for(vx::test::kWaitLimit * vx::test::kSanitizerSlowdown),
              std::future_status::ready);
    // Polled, because done is set from inside a block, when the worker has yet to finish with the
    // queue.
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
    EXPECT_TRUE(eventually([] { return vx::detail::liveThreadCount() == 0; }));
}

TEST(DispatchQueue, MainThreadIsTheOneRunningMain) {
    EXPECT_TRUE(vx::isMainThread());
    // Starts as true so that the check fails if the thread never writes it.
    bool elsewhere = true;
    std::thread([&] { elsewhere = vx::isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

// Always-on checks: each case would deadlock, so the process stops with a message.
TEST(DispatchQueueDeathTest, SyncOntoAHeldQueueAborts) {
    // The threadsafe style runs each death test in a freshly executed child, which matters in a
    // process that has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto q = DispatchQueue::serial("twice");
            q->sync([&] { q->sync([] {}); });
        },
        "already holds queue \"twice\"");
    // The repeat is indirect here: a is taken again through b, and the message must name a's
    // queue, not the innermost.
    EXPECT_DEATH(
        {
            auto a = DispatchQueue::serial("outer");
            auto b = DispatchQueue::serial("inner");
            a->sync([&] { b->sync([&] { a->sync([] {}); }); });
        },
        "already holds queue \"outer\"");
    // The abort happens on a worker, so the main thread waits on a promise nobody fulfils to keep
    // the child alive until then.
    EXPECT_DEATH(
        {
            auto q = DispatchQueue::serial("from-worker");
            std::promise<void> never;
            q->async([&] { q->sync([] {}); });
            never.get_future().wait();
        },
        "already holds queue \"from-worker\"");
    EXPECT_DEATH(DispatchQueue::main()->sync([] {}), "main queue from the main thread");
    // The main thread is blocked and cannot serve its queue, so the message names the queue whose
    // block is waiting on it.
    EXPECT_DEATH(
        {
            auto q = DispatchQueue::serial("waits-on-main");
            std::promise<void> never;
            q->async([] { DispatchQueue::main()->sync([] {}); });
            never.get_future().wait();
        },
        "block of queue \"waits-on-main\"");
}

}  // namespace
