#pragma once
// Drives the main queue from a test: turns it until a condition holds, sleeping
// between turns until a block arrives. It stands in as the main queue's driver
// for its lifetime, so a block submitted from a worker wakes it at once; a
// condition that another thread makes true without submitting anything is
// noticed within a few milliseconds.

#include "platform/MainQueue.h"
#include "support/WaitLimit.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vx::test {

class MainQueuePump final : public MainQueue::Driver {
public:
    using Clock = std::chrono::steady_clock;

    MainQueuePump() { MainQueue::setDriver(this); }
    ~MainQueuePump() override { MainQueue::setDriver(nullptr); }
    MainQueuePump(const MainQueuePump&) = delete;
    MainQueuePump& operator=(const MainQueuePump&) = delete;

    void wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }
    void wakeAfter(double seconds) override {
        auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        std::lock_guard lock(mutex_);
        wakeAt_ = std::min(wakeAt_, at);
        cv_.notify_all();
    }

    // Whether done() came true within the timeout (generous: it only bounds a failing test).
    template <class Done>
    bool runUntil(Done done, std::chrono::milliseconds timeout = kWaitLimit) {
        const auto deadline = Clock::now() + timeout * kSanitizerSlowdown;
        for (;;) {
            MainQueue::runUntilIdle();
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            std::unique_lock lock(mutex_);
            auto until = std::min({deadline, wakeAt_, Clock::now() + std::chrono::milliseconds(5)});
            cv_.wait_until(lock, until, [&] { return woken_; });
            woken_ = false;
            if (Clock::now() >= wakeAt_) wakeAt_ = Clock::time_point::max();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    Clock::time_point wakeAt_ = Clock::time_point::max();
};

}  // namespace vx::test
