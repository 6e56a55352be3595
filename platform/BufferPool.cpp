#include "platform/BufferPool.h"

#include "platform/MemoryBudget.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>

namespace vx {

namespace {

// A kept block serves a request when it wastes at most this share of itself:
// a block of one preview size must not stand in for a much smaller one.
constexpr std::size_t kSlackDivisor = 16;

struct Block {
    void* pointer;
    std::size_t bytes;
};

// The C library's header before a block it mapped on its own.
constexpr std::size_t kMappingHeader = 2 * sizeof(std::size_t);

// True for a block the C library mapped on its own: it starts one header into
// its first page and ends where its last page does. Shrinking such a block
// unmaps its tail in place (the pages kept are not cleared again, and nothing
// is copied); a block inside the heap ends a word past a 16-byte boundary,
// and another allocator's blocks start on a page boundary. Growing one is left
// out: it may move the block, and a move to an address of another offset
// within a huge page splits its huge pages into small ones, far slower to reach.
bool isOwnMapping(const Block& b) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(b.pointer);
    return start % page == kMappingHeader && (start + b.bytes) % page == 0;
}

}  // namespace

struct BufferPool::Impl {
    std::mutex mutex;
    std::list<Block> kept;  // most recently kept first
    std::size_t keptBytes = 0;
    int suspensions = 0;

    // Frees the oldest kept blocks until `room` more bytes fit under `capacity`;
    // the freed blocks are handed out so free() runs outside the lock.
    void evict(std::size_t room, std::size_t capacity, std::list<Block>& freed) {
        while (!kept.empty() && keptBytes + room > capacity) {
            keptBytes -= kept.back().bytes;
            freed.splice(freed.end(), kept, std::prev(kept.end()));
        }
    }
};

BufferPool& BufferPool::shared() {
    // Never destroyed: blocks are given back from static destructors.
    static BufferPool* pool = new BufferPool(std::min<std::uint64_t>(kMaximumCapacity, MemoryBudget::availableBytes() / 4));
    return *pool;
}

BufferPool::BufferPool(std::size_t capacity) : capacity_(capacity), impl_(std::make_unique<Impl>()) {}

BufferPool::~BufferPool() { drain(); }

void* BufferPool::take(std::size_t bytes) {
    std::list<Block> freed;
    void* resized = nullptr;
    if (bytes >= kMinimumBytes) {
        Impl& d = *impl_;
        std::lock_guard lock(d.mutex);
        auto best = d.kept.end();
        for (auto it = d.kept.begin(); it != d.kept.end(); ++it) {
            if (it->bytes < bytes || it->bytes - bytes > it->bytes / kSlackDivisor) continue;
            if (best == d.kept.end() || it->bytes < best->bytes) best = it;
        }
        if (best != d.kept.end()) {
            void* block = best->pointer;
            d.keptBytes -= best->bytes;
            d.kept.erase(best);
            return block;
        }
        // Suspended, what is kept never stands beside a new block: the smallest
        // kept mapped block larger than the request is shrunk into it (its
        // pages serve again), the others are freed first.
        if (d.suspensions > 0) {
            auto larger = d.kept.end();
            for (auto it = d.kept.begin(); it != d.kept.end(); ++it) {
                if (it->bytes < bytes || !isOwnMapping(*it)) continue;
                if (larger == d.kept.end() || it->bytes < larger->bytes) larger = it;
            }
            if (larger != d.kept.end()) {
                resized = larger->pointer;
                d.kept.erase(larger);
            }
            freed.swap(d.kept);
            d.keptBytes = 0;
        }
    }
    for (const Block& b : freed) std::free(b.pointer);
    if (resized) {
        if (void* block = std::realloc(resized, bytes)) return block;
        std::free(resized);
    }
    return std::malloc(bytes ? bytes : 1);
}

void BufferPool::give(void* block) {
    if (!block) return;
    const std::size_t bytes = malloc_usable_size(block);
    std::list<Block> freed;
    bool keep = false;
    if (bytes >= kMinimumBytes) {
        Impl& d = *impl_;
        std::lock_guard lock(d.mutex);
        if (bytes <= capacity_) {
            d.evict(bytes, capacity_, freed);
            d.kept.push_front({block, bytes});
            d.keptBytes += bytes;
            keep = true;
        }
    }
    if (!keep) std::free(block);
    for (const Block& b : freed) std::free(b.pointer);
}

void BufferPool::drain() {
    std::list<Block> freed;
    {
        std::lock_guard lock(impl_->mutex);
        freed.swap(impl_->kept);
        impl_->keptBytes = 0;
    }
    for (const Block& b : freed) std::free(b.pointer);
}

void BufferPool::setCapacity(std::size_t bytes) {
    Impl& d = *impl_;
    std::list<Block> freed;
    {
        std::lock_guard lock(d.mutex);
        capacity_ = bytes;
        d.evict(0, capacity_, freed);
    }
    for (const Block& b : freed) std::free(b.pointer);
}

std::size_t BufferPool::capacity() const {
    std::lock_guard lock(impl_->mutex);
    return capacity_;
}

std::size_t BufferPool::keptBytes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->keptBytes;
}

BufferPool::Suspension::Suspension(BufferPool& pool) : pool_(pool) {
    {
        std::lock_guard lock(pool_.impl_->mutex);
        ++pool_.impl_->suspensions;
    }
    pool_.drain();
}

BufferPool::Suspension::~Suspension() {
    bool last = false;
    {
        std::lock_guard lock(pool_.impl_->mutex);
        last = --pool_.impl_->suspensions == 0;
    }
    // The photograph-sized blocks of the render are of no use to the next one.
    if (last) pool_.drain();
}

BufferPool::Floats BufferPool::takeFloats(std::size_t count) {
    if (count > SIZE_MAX / sizeof(float)) return Floats(nullptr);
    return Floats(static_cast<float*>(shared().take(count * sizeof(float))));
}

}  // namespace vx
