#pragma once
// Binds the main queue to the Qt event loop of the main thread:
// - a block submitted from any thread posts one wake-up event, and the blocks
//   that are due run when the loop delivers it;
// - `after` becomes a precise Qt timer that wakes the loop when the block falls due;
// - the main queue's turn ends (the undo manager closes the group of the turn)
//   when the loop is about to wait for more events and no block is due, so
//   everything one user event causes, including the blocks it submits, is one
//   undo step.
// Made on the main thread after the QCoreApplication; installs itself for its
// lifetime.

#include "platform/MainQueue.h"

#include <memory>

namespace vx {

class QtMainQueueDriver final : public MainQueue::Driver {
public:
    QtMainQueueDriver();
    ~QtMainQueueDriver() override;
    QtMainQueueDriver(const QtMainQueueDriver&) = delete;
    QtMainQueueDriver& operator=(const QtMainQueueDriver&) = delete;

    void wake() override;
    void wakeAfter(double seconds) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
