/*
 * Tests background progress: its active state, the change notification and the bar that shows the
 * fraction done. The counters supply that fraction as updates over maximum, and calls made on a
 * worker take effect when the main queue runs. The state is shared by the whole process, so the
 * fixture resets the counters before and after each test and detaches the bar at the end.
 */
#include "engine/VXProgress.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ProgressCounters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Keeps each value it is given, so a test can tell one write from several. The initial -1 lies
// outside the range of a real fraction.
class RecordingBar final : public VXProgressBar {
public:
    double progress() const override { return value; }
    void setProgress(double p) override {
        value = p;
        set.push_back(p);
    }
    double value = -1;
    std::vector<double> set;
};

class VXProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        token_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            VXProgressDidChangeNotification, nullptr, [this](const vx::Notification& n) {
                // Holds for a begin made on a worker too: the notification must be posted from the
                // main thread.
                EXPECT_TRUE(vx::isMainThread());
                EXPECT_EQ(n.object, nullptr);
                ++notifications;
            }));
        VXProgressReset();
        VXProgressSetMax(0);
    }
    void TearDown() override {
        VXProgress::endBackgroundProgress();
        VXProgress::registerBackgroundProgressBar(nullptr);
        // Work still queued by a test is run here, after the bar is detached and while the
        // observer is still registered, so that none of it spills into the next test.
        vx::MainQueue::runUntilIdle();
        token_.reset();
        VXProgressReset();
        VXProgressSetMax(0);
    }

    int notifications = 0;

private:
    vx::ObserverToken token_;
};

TEST_F(VXProgressTest, BeginAndEndDoNotStack) {
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    EXPECT_EQ(notifications, 0) << "nothing was running";

    VXProgress::beginBackgroundProgress();
    // A second begin does nothing, so one end is enough to stop, and the extra end below is silent
    // as well. The bar is written once in all.
    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(notifications, 1);

    VXProgress::endBackgroundProgress();
    VXProgress::endBackgroundProgress();
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(bar->set, std::vector<double>{0.0});
}

TEST_F(VXProgressTest, RegisteringABarWhileRunningEndsTheProgressFirst) {
    auto oldBar = std::make_shared<RecordingBar>(), newBar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(oldBar);
    VXProgress::beginBackgroundProgress();
    ASSERT_EQ(notifications, 1);

    // The running progress must be ended against the old bar, which is why the 0 lands there and
    // the new bar starts with no writes.
    VXProgress::registerBackgroundProgressBar(newBar);
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(oldBar->set, std::vector<double>{0.0});
    EXPECT_TRUE(newBar->set.empty());

    VXProgressSetMax(4);
    VXProgressUpdate(1);  // 25 %: refreshes through the main queue
    vx::MainQueue::runUntilIdle();
    EXPECT_EQ(newBar->set, std::vector<double>{0.25});
    EXPECT_EQ(oldBar->set.size(), 1u);
}

TEST_F(VXProgressTest, WorkerRefreshesReachTheBarOnlyWhenTheMainQueueTurns) {
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    VXProgressSetMax(100);
    std::thread([] {
        VXProgressUpdate(50);
        VXProgress::beginBackgroundProgress();
    }).join();
    // The worker has been joined, so its calls are over, yet nothing may show before the queue
    // runs. Afterwards the bar holds 50 / 100 = 0.5.
    EXPECT_TRUE(bar->set.empty());
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(notifications, 0);

    vx::MainQueue::runUntilIdle();
    EXPECT_EQ(bar->set, std::vector<double>{0.5});
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(notifications, 1);
}

TEST_F(VXProgressTest, WithoutAMaximumTheBarShowsFullOnce) {
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    std::thread([] {
        // With a maximum of 0 there is no fraction to compute, so the bar shows 1. Twenty updates
        // queued before the main queue runs must end in a single write.
        for (int i = 0; i < 20; ++i) VXProgressUpdate(7);
    }).join();
    vx::MainQueue::runUntilIdle();
    EXPECT_EQ(bar->set, std::vector<double>{1.0});
    VXProgress::timerFired();
    EXPECT_EQ(bar->set.back(), 1.0);
}

}  // namespace
