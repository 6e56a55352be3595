#include "platform/ProgressCounters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_refreshes{0};
void countRefresh() { g_refreshes.fetch_add(1); }

class ProgressCounters : public ::testing::Test {
protected:
    void SetUp() override {
        g_refreshes = 0;
        VXProgressReset();
        vx::setProgressRefreshHandler(&countRefresh);
    }
    void TearDown() override {
        vx::setProgressRefreshHandler(nullptr);
        VXProgressReset();
        VXProgressSetMax(0);
    }
};

TEST_F(ProgressCounters, RefreshesOnlyPastOnePercent) {
    VXProgressSetMax(1000);
    for (int i = 0; i < 10; ++i) VXProgressUpdate(1);
    EXPECT_EQ(g_refreshes.load(), 0) << "10/1000 is exactly 1 %, not more";
    VXProgressUpdate(1);
    EXPECT_EQ(g_refreshes.load(), 1);
    EXPECT_EQ(VXProgressGet(), 11);
    EXPECT_DOUBLE_EQ(vx::progressFraction(), 0.011);
}

TEST_F(ProgressCounters, OneThreadRefreshesEvery8001Units) {
    VXProgressSetMax(800000);
    for (int i = 0; i < 800000; ++i) VXProgressUpdate(1);
    EXPECT_EQ(g_refreshes.load(), 99);
}

TEST_F(ProgressCounters, ZeroMaximumShowsFullWithOneRefresh) {
    // A render answered entirely from caches announces no work.
    VXProgressSetMax(0);
    for (int i = 0; i < 50; ++i) VXProgressUpdate(5);
    EXPECT_EQ(g_refreshes.load(), 1);
    EXPECT_EQ(vx::progressFraction(), 1.0);
    // The next render starts over.
    VXProgressReset();
    VXProgressUpdate(1);
    VXProgressUpdate(1);
    EXPECT_EQ(g_refreshes.load(), 2);
}

TEST_F(ProgressCounters, EightThreadsLoseNoUpdate) {
    constexpr int kThreads = 8, kUpdates = 100000;
    VXProgressSetMax(std::int64_t(kThreads) * kUpdates);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kUpdates; ++i) VXProgressUpdate(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(VXProgressGet(), std::int64_t(kThreads) * kUpdates);
    // One refresh every 8001 units gives 99 when one thread advances; with eight,
    // a thread may cross the mark a few units late, which can only lengthen a step.
    EXPECT_GE(g_refreshes.load(), 90);
    EXPECT_LE(g_refreshes.load(), 99);
}

}  // namespace
