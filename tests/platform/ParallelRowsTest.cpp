// Row loops: the main thread's own loops (pictures for the screen) never wait
// for a render that holds every worker of the shared loops.

#include "platform/DispatchQueue.h"
#include "platform/Parallel.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

namespace {

TEST(ParallelRows, TheMainThreadsLoopsDoNotWaitForARenderHoldingTheWorkers) {
    ASSERT_TRUE(vx::isMainThread());
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> holding{0};
    const int places = vx::rowConcurrency();
    // A render on another thread whose rows wait (as long rows would): it
    // holds every place of the shared loops it can get.
    std::thread render([&] {
        vx::parallelRows(std::size_t(places) * 8, [&](std::size_t) {
            ++holding;
            open.wait();
        });
    });
    vx::test::waitUntil([&] { return holding.load() >= places; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The render ends at the wait limit at the latest, so that a loop stuck behind it ends too.
    std::atomic<bool> released{false}, opened{false};
    auto openGate = [&] {
        if (!opened.exchange(true)) gate.set_value();
    };
    std::thread watchdog([&] {
        if (open.wait_for(vx::test::kWaitLimit * vx::test::kSanitizerSlowdown) == std::future_status::timeout) {
            released = true;
            openGate();
        }
    });
    std::atomic<int> rows{0};
    vx::parallelRows(64, [&](std::size_t) { ++rows; });
    const bool finishedBeforeRelease = !released.load();
    openGate();
    watchdog.join();
    render.join();
    EXPECT_EQ(rows.load(), 64);
    EXPECT_TRUE(finishedBeforeRelease) << "the main thread's loop waited for the render's rows";
}

// Work that already gives every thread a share keeps each share's loops on
// the thread that runs it, in order; a cap on the process's threads is the
// number a loop may use; neither touches another thread's loops.
TEST(ParallelRows, ALoopKeptOnItsThreadRunsThereInOrder) {
#if !defined(QUENARA_SERIAL_ROWS)
    {
        tbb::global_control cap(tbb::global_control::max_allowed_parallelism, 2);
        EXPECT_EQ(vx::rowConcurrency(), std::min(2, static_cast<int>(std::thread::hardware_concurrency())));
    }
#endif
    vx::RowsOnThisThread stay;
    EXPECT_TRUE(vx::rowsStayOnThisThread());
    EXPECT_EQ(vx::rowConcurrency(), 1);
    const auto self = std::this_thread::get_id();
    std::vector<std::size_t> order;
    bool elsewhere = false;
    vx::parallelRows(100, [&](std::size_t i) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != self;
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(order.size(), 100u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    bool otherStays = true;
    std::thread([&] { otherStays = vx::rowsStayOnThisThread(); }).join();
    EXPECT_FALSE(otherStays);
}

}  // namespace
