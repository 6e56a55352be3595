#include "platform/BufferPool.h"

#include "platform/MemoryBudget.h"
#include "platform/Parallel.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>
#include <unordered_map>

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

// Fresh blocks of this size and more have their pages mapped before they are
// handed out, a slice of whole huge pages per thread (see populate()).
constexpr std::size_t kPopulateBytes = std::size_t(8) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPopulateSlice = 4 * kHugePage;

// Maps and clears the pages of a fresh block at once. Left to its holder, a
// block is first written by rows from many threads, and threads writing into
// the same untouched huge page each have the kernel clear a huge page of its
// own, all but one thrown away: on a photograph's buffers most of the clearing
// was that. Here every thread maps slices on huge-page boundaries of its own.
void populate(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = start + bytes;
    const std::uintptr_t first = (start + kPopulateSlice - 1) / kPopulateSlice * kPopulateSlice;
    const std::uintptr_t head = start / page * page;
    const std::size_t slices = end > first ? (end - first + kPopulateSlice - 1) / kPopulateSlice : 0;
    parallelRows(slices + 1, [&](std::size_t i) {
        const std::uintptr_t from = i == 0 ? head : first + (i - 1) * kPopulateSlice;
        std::uintptr_t to = i == 0 ? std::min(first, end) : std::min(first + i * kPopulateSlice, end);
        to = (to + page - 1) / page * page;
        // Refused (a kernel before 5.14): the holder's writes map the pages.
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

struct BufferPool::Impl {
    std::mutex mutex;
    std::list<Block> kept;  // most recently kept first
    std::size_t keptBytes = 0;
    // Blocks of kMinimumBytes and more that take() handed out and that have
    // not come back, with their sizes. A block its holder hands to free()
    // stays counted: the holders then seem to hold more than they do, which
    // only makes a suspended pool keep less.
    std::unordered_map<void*, std::size_t> out;
    // Bytes in `out`, plus the requests being served outside the lock.
    std::size_t heldBytes = 0;
    // Suspended: the most heldBytes has been since the first suspension began.
    std::size_t highWater = 0;
    int suspensions = 0;

    // Frees the oldest kept blocks until `room` more bytes fit under `capacity`;
    // the freed blocks are handed out so free() runs outside the lock.
    void evict(std::size_t room, std::size_t capacity, std::list<Block>& freed) {
        while (!kept.empty() && keptBytes + room > capacity) {
            keptBytes -= kept.back().bytes;
            freed.splice(freed.end(), kept, std::prev(kept.end()));
        }
    }

    // What may be kept besides the blocks held and `more` bytes about to be:
    // suspended, held and kept together stay under the high-water mark.
    std::size_t room(std::size_t capacity, std::size_t more = 0) const {
        if (suspensions == 0) return capacity;
        const std::size_t busy = heldBytes + more;
        return highWater > busy ? highWater - busy : 0;
    }

    void handOut(void* block, std::size_t bytes) {
        auto [at, added] = out.try_emplace(block, bytes);
        if (!added) {
            heldBytes -= at->second;  // its holder freed it, and malloc gave it again
            at->second = bytes;
        }
        heldBytes += bytes;
        highWater = std::max(highWater, heldBytes);
    }

    // True for a block take() handed out.
    bool comeBack(void* block) {
        auto at = out.find(block);
        if (at == out.end()) return false;
        heldBytes -= at->second;
        out.erase(at);
        return true;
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
    if (bytes < kMinimumBytes) return std::malloc(bytes ? bytes : 1);
    Impl& d = *impl_;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // What the C library will hold for the block at most.
    const std::size_t roundedUp = (bytes + kMappingHeader + page - 1) / page * page;
    std::list<Block> freed;
    void* resized = nullptr;
    {
        std::lock_guard lock(d.mutex);
        auto best = d.kept.end();
        for (auto it = d.kept.begin(); it != d.kept.end(); ++it) {
            if (it->bytes < bytes || it->bytes - bytes > it->bytes / kSlackDivisor) continue;
            if (best == d.kept.end() || it->bytes < best->bytes) best = it;
        }
        if (best != d.kept.end()) {
            const Block block = *best;
            d.keptBytes -= block.bytes;
            d.kept.erase(best);
            d.handOut(block.pointer, block.bytes);
            return block.pointer;
        }
        if (d.suspensions > 0) {
            // The smallest kept mapped block larger than the request is shrunk
            // into it: its pages serve again.
            auto larger = d.kept.end();
            for (auto it = d.kept.begin(); it != d.kept.end(); ++it) {
                if (it->bytes < bytes || !isOwnMapping(*it)) continue;
                if (larger == d.kept.end() || it->bytes < larger->bytes) larger = it;
            }
            if (larger != d.kept.end()) {
                resized = larger->pointer;
                d.keptBytes -= larger->bytes;
                d.kept.erase(larger);
            }
            // Kept blocks inside the C library's heap go back to it: freed
            // side by side they merge, and it serves the new block from them
            // rather than from fresh pages. A fresh block never raises held
            // and kept bytes together past the high-water mark while a kept
            // block could go instead.
            for (auto it = d.kept.begin(); it != d.kept.end();) {
                auto next = std::next(it);
                if (!isOwnMapping(*it)) {
                    d.keptBytes -= it->bytes;
                    freed.splice(freed.end(), d.kept, it);
                }
                it = next;
            }
            d.evict(0, d.room(capacity_, roundedUp), freed);
        }
        d.heldBytes += bytes;  // counted until the block is there
    }
    for (const Block& b : freed) std::free(b.pointer);
    void* block = nullptr;
    if (resized) {
        block = std::realloc(resized, bytes);
        if (!block) std::free(resized);
    }
    if (!block) {
        block = std::malloc(bytes);
        if (block && bytes >= kPopulateBytes) populate(block, bytes);
    }
    std::lock_guard lock(d.mutex);
    d.heldBytes -= bytes;
    if (block) d.handOut(block, malloc_usable_size(block));
    return block;
}

void BufferPool::give(void* block) {
    if (!block) return;
    const std::size_t bytes = malloc_usable_size(block);
    std::list<Block> freed;
    bool keep = false;
    if (bytes >= kMinimumBytes) {
        Impl& d = *impl_;
        std::lock_guard lock(d.mutex);
        const bool handedOut = d.comeBack(block);
        if (d.suspensions > 0) {
            // A block from take() fits where it was held; another is kept
            // only when it fits too.
            keep = handedOut || d.keptBytes + bytes <= d.room(capacity_);
        } else if (bytes <= capacity_) {
            d.evict(bytes, capacity_, freed);
            keep = true;
        }
        if (keep) {
            d.kept.push_front({block, bytes});
            d.keptBytes += bytes;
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

std::size_t BufferPool::heldBytes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heldBytes;
}

BufferPool::Suspension::Suspension(BufferPool& pool) : pool_(pool) {
    {
        std::lock_guard lock(pool_.impl_->mutex);
        if (pool_.impl_->suspensions++ == 0) pool_.impl_->highWater = pool_.impl_->heldBytes;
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
