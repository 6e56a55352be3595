/*
 * Checks the two process-wide queues that layer controllers share, and the helper that runs a
 * block synchronously on the image-processing one. A queue-specific key marks that queue, so code
 * can find out whether it is already running there. The helper has to run inline in that case,
 * since a plain sync onto the queue from its own block aborts; from elsewhere it waits its turn
 * behind earlier work. The tests hold queues with promises and compare thread ids to make order
 * and thread visible.
 */
#include "engine/VXLayerController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(VXLayerControllerQueues, OneQueueOfEachKindForEveryController) {
    // First use from eight threads at once (each test case runs in its own process).
    std::vector<vx::DispatchQueue*> seen(8);
    // Each thread writes only its own slot of the presized vector, so the writes need no lock, and
    // join makes them visible to the check below.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = VXLayerController::imageProcessingQueue().get(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<vx::DispatchQueue*>(seen.begin(), seen.end()).size(), 1u);

    auto first = VXLayerController::create(), second = VXLayerController::create();
    EXPECT_EQ(first->queue(), second->queue());
    EXPECT_EQ(first->queue(), VXLayerController::imageProcessingQueue());
    EXPECT_EQ(VXLayerController::previewGenerationQueue(), VXLayerController::previewGenerationQueue());
    EXPECT_NE(VXLayerController::previewGenerationQueue(), VXLayerController::imageProcessingQueue());
    EXPECT_EQ(VXLayerController::imageProcessingQueue()->label(), "lcq");
    EXPECT_EQ(VXLayerController::previewGenerationQueue()->label(), "pcq");

    // Only the image-processing queue carries the key.
    void* onLcq = nullptr;
    // Starts non-null, pointing at itself, so that the null expected later can only come from the
    // lookup inside the block.
    void* onPcq = &onPcq;
    VXLayerController::imageProcessingQueue()->sync([&] { onLcq = vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey); });
    VXLayerController::previewGenerationQueue()->sync([&] { onPcq = vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey); });
    EXPECT_NE(onLcq, nullptr);
    EXPECT_EQ(onPcq, nullptr);
    // The key belongs to the running block's queue, not to the thread: the main thread finds none
    // once its sync calls have returned.
    EXPECT_EQ(vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey), nullptr);
}

TEST(VXLayerControllerQueues, RunsInlineWhenAlreadyOnTheImageProcessingQueue) {
    auto lcq = VXLayerController::imageProcessingQueue();
    std::promise<std::vector<int>> result;
    lcq->async([&] {
        std::vector<int> order;
        order.push_back(1);
        auto outer = std::this_thread::get_id();
        runSynchronouslyOnImageProcessingQueue([&] {
            // A wrong thread is recorded as -2, so the one comparison at the end checks both the
            // order and the thread.
            order.push_back(std::this_thread::get_id() == outer ? 2 : -2);
        });
        order.push_back(3);
        result.set_value(order);
    });
    auto f = result.get_future();
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready) << "a sync onto its own queue would hang here";
    EXPECT_EQ(f.get(), (std::vector<int>{1, 2, 3}));
}

TEST(VXLayerControllerQueues, FromTheMainThreadWaitsForEarlierWorkAndStaysOnMain) {
    auto lcq = VXLayerController::imageProcessingQueue();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    int earlier = 0;
    // Holds the queue so that the 50 increments can pile up behind this block before the main
    // thread asks for its turn.
    lcq->async([opened] { opened.wait(); });
    for (int i = 0; i < 50; ++i) lcq->async([&] { ++earlier; });
    // The gate is opened from another thread because the main thread is about to block in the
    // synchronous call and could not open it itself.
    std::thread opener([&] { gate.set_value(); });

    int seen = -1;
    std::thread::id ranOn;
    runSynchronouslyOnImageProcessingQueue([&] {
        seen = earlier;
        ranOn = std::this_thread::get_id();
    });
    opener.join();
    // The queue runs its blocks in order, so the synchronous block sees all 50 increments although
    // earlier is a plain int.
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// main -> image-load queue -> image-processing queue, as a tile request does.
TEST(VXLayerControllerQueues, NestedSyncThroughAnImageLoadQueue) {
    auto ilq = vx::DispatchQueue::serial("ilq");
    // Each flag starts opposite to its expected value, so a block that never ran would fail the
    // checks.
    bool keyOnIlq = true, keyOnLcq = false, onMain = false;
    ilq->sync([&] {
        keyOnIlq = vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey) != nullptr;
        runSynchronouslyOnImageProcessingQueue([&] {
            keyOnLcq = vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey) != nullptr;
            onMain = vx::isMainThread();
            // Already on lcq: a further request runs inline.
            runSynchronouslyOnImageProcessingQueue([] {});
        });
    });
    EXPECT_FALSE(keyOnIlq);
    EXPECT_TRUE(keyOnLcq);
    // Both syncs run their blocks on the waiting caller's thread, so two queues deep this is still
    // the main thread.
    EXPECT_TRUE(onMain);
}

TEST(VXLayerControllerQueuesDeathTest, SyncOntoTheImageProcessingQueueFromItselfAborts) {
    // This style runs the death test in a freshly started process instead of a bare fork, which
    // matters because the queues have threads of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VXLayerController::imageProcessingQueue()->sync(
                     [] { VXLayerController::imageProcessingQueue()->sync([] {}); }),
                 "already holds queue \"lcq\"");
}

}  // namespace
