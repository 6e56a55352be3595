#pragma once
// Labelled serial queues: blocks run first in, first out, one at a time.
// Worker threads start on demand and leave when their queue is idle.
// `sync` runs the block on the caller's own thread once the queue is free,
// so code entered synchronously from the main thread stays on it.

#include <functional>
#include <memory>
#include <string>

namespace vx {

using Block = std::function<void()>;

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// A block submitted with `after`; cancelling before it starts keeps it from running.
class DelayedBlock {
public:
    virtual ~DelayedBlock() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};
using DelayedBlockPtr = std::shared_ptr<DelayedBlock>;

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    // A new serial queue with the given label.
    static DispatchQueuePtr serial(std::string label);
    // The main queue, drained by the application's event loop or by MainQueue's test pump.
    // A sync onto it from another thread runs the block on the main thread at its next
    // turn; from the main thread, or from a block of a serial queue, it aborts.
    static DispatchQueuePtr main();

    virtual const std::string& label() const = 0;

    virtual void async(Block block) = 0;
    // Waits until every earlier block has run, then runs this one on the calling thread.
    // A thread that already holds this queue must not call it: that would deadlock, so the
    // process aborts with a message naming the queue (in every build).
    virtual void sync(const Block& block) = 0;
    virtual DelayedBlockPtr after(double seconds, Block block) = 0;

    // Queue-specific data, answered by getSpecific for blocks running on this queue.
    virtual void setSpecific(const void* key, std::shared_ptr<void> value) = 0;
    // The value stored under key by the queue the calling code runs on, or null.
    static void* getSpecific(const void* key);

    // Whether the calling thread is running a block of this queue.
    virtual bool isCurrent() const = 0;
};

bool isMainThread();

}  // namespace vx
