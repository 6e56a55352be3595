// Row loops: the main thread's own loops (pictures for the screen) never wait
// for a render that holds every worker of the shared loops.

#include "platform/DispatchQueue.h"
#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (holding.load() < places && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The render ends after 20 s at the latest, so that a loop stuck behind it ends too.
    std::atomic<bool> released{false}, opened{false};
    auto openGate = [&] {
        if (!opened.exchange(true)) gate.set_value();
    };
    std::thread watchdog([&] {
        if (open.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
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

}  // namespace
