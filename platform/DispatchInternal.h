#pragma once
// Pieces the serial queues and the main queue share. Only platform/ and its
// tests include this header.

#include "platform/DispatchQueue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace vx::detail {

// Label and queue-specific data, common to every queue kind.
class QueueBase : public DispatchQueue {
public:
    explicit QueueBase(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    void setSpecific(const void* key, std::shared_ptr<void> value) override;
    void* specific(const void* key) const;

private:
    std::string label_;
    mutable std::mutex specificsMutex_;
    std::map<const void*, std::shared_ptr<void>> specifics_;
};

QueueBase& mainQueueBase();

// The calling thread holds a queue while it runs one of its blocks, or while a
// sync it entered runs on it. Held queues form a stack, innermost last.
class HeldScope {
public:
    explicit HeldScope(const QueueBase* queue);
    ~HeldScope();
    HeldScope(const HeldScope&) = delete;
    HeldScope& operator=(const HeldScope&) = delete;
};
const QueueBase* innermostHeldQueue();
bool holdsQueue(const QueueBase* queue);

// Misuse that would deadlock or corrupt state: say why on standard error, then abort.
[[noreturn]] void dispatchFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The state behind a DelayedBlock. The block is handed out at most once, and
// never after cancel(); cancelling also drops what the block captured.
class DelayedTask final : public DelayedBlock {
public:
    DelayedTask(Block block, std::function<void()> onCancel)
        : block_(std::move(block)), onCancel_(std::move(onCancel)) {}
    void cancel() override;
    bool isCancelled() const override;
    Block take();

private:
    mutable std::mutex mutex_;
    Block block_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

// Threads the dispatch layer started that have not finished yet (queue
// workers and the delayed-block timer).
std::size_t liveThreadCount();

}  // namespace vx::detail
