/*
 * Keeps a queue of ready blocks and a map of delayed ones ordered by due time, and runs them in
 * turns on the main thread. Any thread may submit; the block is queued first and the driver woken
 * after. A turn moves due delayed blocks behind the ready ones, runs as many as are then waiting,
 * and calls the turn-end observers. Separate mutexes cover the queue, the driver and the
 * observers, and none of them is held while a block or observer runs.
 */
#include "platform/MainQueue.h"

#include "platform/DispatchInternal.h"
#include "platform/DispatchQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace vx {

namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void requireMainThread(const char* operation) {
    if (!isMainThread()) detail::dispatchFatal("%s called off the main thread", operation);
}

// The main thread is the main queue's only thread, so it holds the main queue
// for as long as it runs: a sync onto it from there could never start.
class MainDispatchQueue final : public detail::QueueBase {
public:
    MainDispatchQueue() : QueueBase("main") {}

    void async(Block block) override {
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(block));
        }
        // mutex_ is already released here: setDriver takes driverMutex_ and then mutex_, so
        // holding both in the opposite order could deadlock.
        std::lock_guard lock(driverMutex_);
        if (driver_) driver_->wake();
    }

    // Unlike a serial queue, the block runs on the main thread (state owned by
    // the main thread stays there); the caller waits for it.
    void sync(const Block& block) override {
        if (isMainThread())
            detail::dispatchFatal("DispatchQueue::sync onto the main queue from the main thread, "
                                  "which already holds it; this would deadlock");
        if (const detail::QueueBase* held = detail::innermostHeldQueue())
            detail::dispatchFatal("DispatchQueue::sync onto the main queue from a block of queue \"%s\"; "
                                  "a serial queue must never wait on the main queue",
                                  held->label().c_str());
        // These live on the caller's stack and the block refers to them, so this call must not
        // return before done is set.
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        async([&] {
            block();
            std::lock_guard lock(doneMutex);
            done = true;
            // Notified under the lock, so the waiter cannot wake, return and destroy doneCv while
            // notify_all is still using it.
            doneCv.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }

    DelayedBlockPtr after(double seconds, Block block) override {
        auto task = std::make_shared<detail::DelayedTask>(std::move(block), nullptr);
        seconds = std::max(seconds, 0.0);
        {
            std::lock_guard lock(mutex_);
            // The sequence number keeps keys unique and lets blocks with equal due times run in
            // the order they were submitted.
            timed_.emplace(Key{nowLocked() + seconds, nextSeq_++}, task);
        }
        std::lock_guard lock(driverMutex_);
        if (driver_) driver_->wakeAfter(seconds);
        return task;
    }

    bool isCurrent() const override { return isMainThread(); }

    void setDriver(MainQueue::Driver* driver) {
        std::lock_guard lock(driverMutex_);
        driver_ = driver;
        // Blocks that became due while no driver was set woke nobody, so the new driver is told of
        // them now.
        if (driver_ && hasDue()) driver_->wake();
    }

    bool runOnce() {
        bool ran = runDueBlocks();
        endTurn();
        return ran;
    }

    void endTurn() {
        requireMainThread("MainQueue::endTurn");
        runTurnEndObservers();
    }

    bool runDueBlocks() {
        requireMainThread("MainQueue::runDueBlocks");
        std::size_t count;
        {
            std::lock_guard lock(mutex_);
            moveDueTimedLocked();
            // Blocks submitted during this turn wait for the next one.
            count = ready_.size();
        }
        bool ran = false;
        for (std::size_t i = 0; i < count; ++i) {
            Block block;
            {
                std::lock_guard lock(mutex_);
                if (ready_.empty()) break;  // a nested turn took them
                block = std::move(ready_.front());
                ready_.pop_front();
            }
            // An empty block is dropped and does not count as run.
            if (!block) continue;
            {
                detail::HeldScope held(this);
                block();
            }
            // Also set when the block was the wrapper of a delayed one cancelled after it joined
            // the ready queue.
            ran = true;
        }
        return ran;
    }

    bool hasDue() {
        std::lock_guard lock(mutex_);
        if (!ready_.empty()) return true;
        double now = nowLocked();
        for (const auto& [key, task] : timed_) {
            // The map is ordered by due time, so the first future entry ends the search.
            if (key.first > now) break;
            if (!task->isCancelled()) return true;
        }
        return false;
    }

    double now() {
        std::lock_guard lock(mutex_);
        return nowLocked();
    }

    void setVirtualClock(bool enabled) {
        std::lock_guard lock(mutex_);
        // Starts at the present steady time, so due times of blocks already waiting stay
        // comparable. Enabling it again while it is on does not reset it.
        if (enabled && !virtual_) virtualNow_ = steadyNow();
        virtual_ = enabled;
    }

    void advance(double seconds) {
        requireMainThread("MainQueue::advance");
        double target;
        {
            std::lock_guard lock(mutex_);
            if (!virtual_) detail::dispatchFatal("MainQueue::advance needs the virtual clock");
            // For example, at time 10 with blocks due at 12 and 14, advance(5) stops at 12, at 14
            // and finally at 15. If the block at 12 submits one with a delay of 1, that one is due
            // at 13 and runs before the one at 14.
            target = virtualNow_ + std::max(seconds, 0.0);
        }
        // Step to each due time in turn, so blocks submitted by a delayed block
        // run before a later delayed block.
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (timed_.empty() || timed_.begin()->first.first > target) break;
                // An entry may already be overdue; max keeps the clock from going back to its due
                // time.
                virtualNow_ = std::max(virtualNow_, timed_.begin()->first.first);
            }
            // At least one turn runs, and it takes the due entry out of timed_ even if it was
            // cancelled, so the loop moves on.
            MainQueue::runUntilIdle();
        }
        {
            std::lock_guard lock(mutex_);
            // A block may itself have called advance and passed target, and time must not go back.
            virtualNow_ = std::max(virtualNow_, target);
        }
        MainQueue::runUntilIdle();
    }

    std::uint64_t addTurnEndObserver(std::function<void()> observer) {
        std::lock_guard lock(observersMutex_);
        std::uint64_t token = nextObserver_++;
        // Shared, so that a snapshot keeps the function alive when an observer removes itself
        // while it runs.
        observers_.emplace(token, std::make_shared<std::function<void()>>(std::move(observer)));
        return token;
    }

    void removeTurnEndObserver(std::uint64_t token) {
        // Declared before the lock and so destroyed after it is released: whatever the observer's
        // captures do when destroyed, they do not run under observersMutex_.
        std::shared_ptr<std::function<void()>> removed;
        std::lock_guard lock(observersMutex_);
        auto it = observers_.find(token);
        if (it == observers_.end()) return;
        removed = std::move(it->second);
        observers_.erase(it);
    }

private:
    using Key = std::pair<double, std::uint64_t>;

    double nowLocked() const { return virtual_ ? virtualNow_ : steadyNow(); }

    // Due delayed blocks join the ready ones in due order; cancelled ones are dropped.
    void moveDueTimedLocked() {
        double now = nowLocked();
        while (!timed_.empty() && timed_.begin()->first.first <= now) {
            std::shared_ptr<detail::DelayedTask> task = std::move(timed_.begin()->second);
            timed_.erase(timed_.begin());
            if (task->isCancelled()) continue;
            // Checked again when it runs: a cancel before then still holds it back.
            ready_.push_back([task] {
                if (Block block = task->take()) block();
            });
        }
    }

    void runTurnEndObservers() {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> snapshot;
        {
            std::lock_guard lock(observersMutex_);
            // Copied in token order, which is the order of registration. Observers added during
            // the calls wait for the next turn's end.
            snapshot.assign(observers_.begin(), observers_.end());
        }
        for (auto& [token, observer] : snapshot) {
            bool stillThere;
            {
                std::lock_guard lock(observersMutex_);
                // An observer called earlier in this loop may have removed this one.
                stillThere = observers_.count(token) != 0;
            }
            if (stillThere) (*observer)();
        }
    }

    std::mutex mutex_;
    std::deque<Block> ready_;
    // Keyed by due time, then by sequence number.
    std::map<Key, std::shared_ptr<detail::DelayedTask>> timed_;
    std::uint64_t nextSeq_ = 0;
    bool virtual_ = false;
    double virtualNow_ = 0;

    // Separate from mutex_ so that no queue lock is held while the driver runs,
    // and so that once setDriver returns no call into the old driver is in flight.
    std::mutex driverMutex_;
    MainQueue::Driver* driver_ = nullptr;

    std::mutex observersMutex_;
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> observers_;
    std::uint64_t nextObserver_ = 1;
};

const std::shared_ptr<MainDispatchQueue>& mainQueuePtr() {
    // Never destroyed: worker threads may still submit to it while the process exits.
    static auto* queue = new std::shared_ptr<MainDispatchQueue>(std::make_shared<MainDispatchQueue>());
    return *queue;
}

MainDispatchQueue& mainQueue() { return *mainQueuePtr(); }

}  // namespace

namespace detail {
QueueBase& mainQueueBase() { return mainQueue(); }
}  // namespace detail

DispatchQueuePtr DispatchQueue::main() { return mainQueuePtr(); }

void MainQueue::setDriver(Driver* driver) { mainQueue().setDriver(driver); }
bool MainQueue::runOnce() { return mainQueue().runOnce(); }
bool MainQueue::runDueBlocks() { return mainQueue().runDueBlocks(); }
void MainQueue::endTurn() { mainQueue().endTurn(); }
bool MainQueue::hasDueBlocks() { return mainQueue().hasDue(); }

void MainQueue::runUntilIdle() {
    requireMainThread("MainQueue::runUntilIdle");
    // The first turn runs even when nothing is due, so the turn-end observers are called at least
    // once. Blocks that keep submitting more keep this loop going.
    do {
        mainQueue().runOnce();
    } while (mainQueue().hasDue());
}

double MainQueue::now() { return mainQueue().now(); }
void MainQueue::setVirtualClock(bool enabled) { mainQueue().setVirtualClock(enabled); }
void MainQueue::advance(double seconds) { mainQueue().advance(seconds); }

std::uint64_t MainQueue::addTurnEndObserver(std::function<void()> observer) {
    return mainQueue().addTurnEndObserver(std::move(observer));
}
void MainQueue::removeTurnEndObserver(std::uint64_t token) { mainQueue().removeTurnEndObserver(token); }

}  // namespace vx
