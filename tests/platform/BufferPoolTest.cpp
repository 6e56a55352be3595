#include "platform/BufferPool.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

TEST(BufferPoolTest, AFreedBlockServesTheNextRequestOfItsSizeAndNoOther) {
    vx::BufferPool pool(64 * kMB);
    void* block = pool.take(8 * kMB);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 8 * kMB);
    pool.give(block);
    EXPECT_GE(pool.keptBytes(), 8 * kMB);

    // Much smaller or larger requests do not take it.
    void* small = pool.take(2 * kMB);
    void* large = pool.take(9 * kMB);
    EXPECT_NE(small, block);
    EXPECT_NE(large, block);
    EXPECT_GE(pool.keptBytes(), 8 * kMB);
    std::free(small);  // a block from take() is a malloc block
    std::free(large);

    EXPECT_EQ(pool.take(8 * kMB - 100), block);
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(block);
}

TEST(BufferPoolTest, CapacityBoundsWhatIsKeptOldestFirst) {
    struct Case {
        const char* what;
        std::size_t capacity;
        std::size_t blockMB;
        int blocks;
        int expectKept;
    };
    const Case cases[] = {
        {"small blocks are freed, not kept", 64 * kMB, 0, 3, 0},
        {"a block beyond the capacity is freed", 4 * kMB, 8, 1, 0},
        {"capacity 0 keeps nothing", 0, 2, 3, 0},
        {"room for two of three", 17 * kMB, 8, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::BufferPool pool(c.capacity);
        const std::size_t bytes = c.blockMB ? c.blockMB * kMB : 4096;
        void* blocks[3] = {};
        for (int i = 0; i < c.blocks; ++i) blocks[i] = pool.take(bytes);
        for (int i = 0; i < c.blocks; ++i) pool.give(blocks[i]);
        EXPECT_LE(pool.keptBytes(), c.capacity);
        int kept = 0;
        while (pool.keptBytes() > 0) {
            void* b = pool.take(bytes);
            // The oldest given went first: the newest are the ones still there.
            bool known = false;
            for (int i = c.blocks - c.expectKept; i < c.blocks; ++i) known = known || b == blocks[i];
            EXPECT_TRUE(known);
            std::free(b);
            ++kept;
        }
        EXPECT_EQ(kept, c.expectKept);
    }
}

TEST(BufferPoolTest, LoweringTheCapacityAndDrainingFreeKeptBlocks) {
    vx::BufferPool pool(64 * kMB);
    pool.give(pool.take(16 * kMB));
    void* newest = pool.take(4 * kMB);
    pool.give(newest);
    EXPECT_GE(pool.keptBytes(), 20 * kMB);
    pool.setCapacity(10 * kMB);
    EXPECT_EQ(pool.capacity(), 10 * kMB);
    // The older, larger block went; the newest fits and stays.
    EXPECT_GE(pool.keptBytes(), 4 * kMB);
    EXPECT_LE(pool.keptBytes(), 10 * kMB);
    pool.drain();
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(nullptr);
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// A suspension drains the pool when it is made and when the last one ends;
// an inner one ending changes nothing.
TEST(BufferPoolTest, ASuspensionDrainsWhenMadeAndWhenTheLastEnds) {
    vx::BufferPool pool(64 * kMB);
    pool.give(pool.take(4 * kMB));
    {
        vx::BufferPool::Suspension outer(pool);
        EXPECT_EQ(pool.keptBytes(), 0u);
        void* block = pool.take(8 * kMB);
        pool.give(block);
        EXPECT_GE(pool.keptBytes(), 8 * kMB);
        void* again = pool.take(8 * kMB);
        EXPECT_EQ(again, block);
        {
            vx::BufferPool::Suspension inner(pool);
            pool.give(again);
        }
        EXPECT_GE(pool.keptBytes(), 8 * kMB);
    }
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(pool.heldBytes(), 0u);
    pool.give(pool.take(4 * kMB));
    EXPECT_GE(pool.keptBytes(), 4 * kMB);
}

// Bytes the C library holds in blocks it mapped on its own.
std::size_t mappedBytes() { return mallinfo2().hblkhd; }

// Whether the C library maps blocks of `bytes` on its own.
bool mapsOnItsOwn(std::size_t bytes) {
    const std::size_t before = mappedBytes();
    void* volatile block = std::malloc(bytes);  // volatile: the call is not left out
    const bool mapped = mappedBytes() >= before + bytes;
    std::free(block);
    return mapped;
}

// Suspended, a request no kept block fits is served by shrinking the smallest
// larger kept block (its pages stay, with what they hold); the other kept
// block stays while held and kept bytes are under the mark, else it is freed
// first. Nothing kept is large enough for a larger request, which maps afresh
// once what is kept is freed.
TEST(BufferPoolTest, ASuspendedSmallerRequestShrinksTheSmallestLargerKeptBlock) {
    if (!mapsOnItsOwn(32 * kMB)) GTEST_SKIP() << "the C library does not map large blocks";
    struct Case {
        const char* what;
        std::size_t request;
        int reusedFill;  // what the block holds: the kept block's fill, or 0 when fresh
        std::size_t keptMB;
    };
    const Case cases[] = {
        {"a little smaller than the smaller block", 40 * kMB, 0x33, 64},
        {"between the two blocks", 56 * kMB, 0x5a, 48},
        {"a small block", 2 * kMB, 0x33, 64},
        {"larger than every block", 100 * kMB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::BufferPool pool(512 * kMB);
        vx::BufferPool::Suspension fullSize(pool);
        const std::size_t before = mappedBytes();
        auto* larger = static_cast<unsigned char*>(pool.take(64 * kMB));
        auto* smaller = static_cast<unsigned char*>(pool.take(48 * kMB));
        ASSERT_TRUE(larger && smaller);
        std::memset(larger, 0x5a, 64 * kMB);
        std::memset(smaller, 0x33, 48 * kMB);
        pool.give(smaller);
        pool.give(larger);
        EXPECT_GE(pool.keptBytes(), 112 * kMB);

        auto* block = static_cast<unsigned char*>(pool.take(c.request));
        ASSERT_NE(block, nullptr);
        EXPECT_GE(pool.keptBytes(), c.keptMB * kMB);
        EXPECT_LT(pool.keptBytes(), c.keptMB * kMB + kMB);
        const std::size_t mapped = mappedBytes() - before;
        EXPECT_GE(mapped, c.request + c.keptMB * kMB);
        EXPECT_LE(mapped, c.request + c.keptMB * kMB + 2 * kMB);
        for (std::size_t at : {std::size_t(0), c.request / 2, c.request - 1})
            EXPECT_EQ(block[at], c.reusedFill) << "byte " << at;
        std::free(block);
        pool.drain();
        EXPECT_EQ(mappedBytes(), before);
    }
}

// Suspended, freed blocks are kept as long as held and kept bytes together
// stay under the most the holders held at once. Each case is a script of
// takes and gives in megabytes (blocks of 32 MB and more, which the C
// library maps on its own); after every step the bytes the C library has
// mapped stay under the holders' own high-water mark, so keeping never
// raises the peak.
TEST(BufferPoolTest, ASuspendedPoolKeepsFreedBlocksUnderTheHoldersHighWaterMark) {
    enum Op { Take, Give, GiveForeign, Suspend };
    struct Step {
        Op op;
        int slot;
        std::size_t mb;  // Take and GiveForeign
        int from;        // Take: the slot whose earlier block it must be, or -1
        int keptMB;      // after the step, or -1 when not checked
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"freed blocks are kept and taken back by requests of their sizes",
         {{Suspend, 0, 0, -1, 0},
          {Take, 0, 64, -1, 0},
          {Take, 1, 48, -1, 0},
          {Give, 0, 0, -1, 64},
          {Give, 1, 0, -1, 112},
          {Take, 2, 48, 1, 64},
          {Take, 3, 64, 0, 0}}},
        {"a smaller request shrinks the smallest larger block; the others stay",
         {{Suspend, 0, 0, -1, 0},
          {Take, 0, 64, -1, 0},
          {Take, 1, 48, -1, 0},
          {Give, 1, 0, -1, 48},
          {Give, 0, 0, -1, 112},
          {Take, 2, 40, 1, 64},
          {Take, 3, 56, 0, 0}}},
        {"a fresh block frees what would pass the mark",
         {{Suspend, 0, 0, -1, 0}, {Take, 0, 64, -1, 0}, {Give, 0, 0, -1, 64}, {Take, 1, 100, -1, 0}}},
        {"the least recently kept go first, the rest stay",
         {{Suspend, 0, 0, -1, 0},
          {Take, 0, 40, -1, 0},
          {Take, 1, 36, -1, 0},
          {Take, 2, 64, -1, 0},
          {Give, 2, 0, -1, 64},
          {Give, 0, 0, -1, 104},
          {Give, 1, 0, -1, 140},
          {Take, 3, 50, 2, 76},   // the 64 MB block, shrunk
          {Take, 4, 50, -1, 36},  // fresh: the 40 MB block goes, the 36 MB one fits
          {Take, 5, 36, 1, 0}}},
        {"a block held from before the suspension counts",
         {{Take, 0, 64, -1, 0},
          {Suspend, 0, 0, -1, 0},
          {Take, 1, 32, -1, 0},
          {Give, 0, 0, -1, 64},
          {Take, 2, 80, -1, 0}}},
        {"a block the pool did not hand out is kept only under the mark",
         {{Suspend, 0, 0, -1, 0},
          {Take, 0, 64, -1, 0},
          {Take, 1, 32, -1, 0},
          {Give, 0, 0, -1, 64},
          {Take, 2, 40, 0, 0},
          {GiveForeign, 3, 20, -1, 20},
          {GiveForeign, 4, 8, -1, 20}}},
    };
    if (!mapsOnItsOwn(32 * kMB)) GTEST_SKIP() << "the C library does not map large blocks";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::BufferPool pool(0);  // suspended, the capacity does not count
        std::optional<vx::BufferPool::Suspension> fullSize;
        const std::size_t before = mappedBytes();
        void* blocks[6] = {};
        std::size_t sizes[6] = {};
        std::size_t held = 0, highWater = 0;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            switch (step.op) {
            case Suspend: fullSize.emplace(pool); break;
            case Take: {
                void* block = pool.take(step.mb * kMB);
                ASSERT_NE(block, nullptr);
                if (step.from >= 0) {
                    EXPECT_EQ(block, blocks[step.from]);
                }
                blocks[step.slot] = block;
                sizes[step.slot] = malloc_usable_size(block);
                held += sizes[step.slot];
                highWater = std::max(highWater, held);
                break;
            }
            case Give:
                held -= sizes[step.slot];
                sizes[step.slot] = 0;
                pool.give(blocks[step.slot]);
                break;
            case GiveForeign: {
                void* block = std::malloc(step.mb * kMB);
                ASSERT_NE(block, nullptr);
                pool.give(block);
                break;
            }
            }
            EXPECT_EQ(pool.heldBytes(), held);
            EXPECT_LE(pool.heldBytes() + pool.keptBytes(), highWater);
            // Mapped blocks are page multiples: a page of slack each.
            EXPECT_LE(mappedBytes() - before, highWater + 6 * 4096);
            if (step.keptMB >= 0) {
                EXPECT_GE(pool.keptBytes(), std::size_t(step.keptMB) * kMB);
                EXPECT_LT(pool.keptBytes(), std::size_t(step.keptMB) * kMB + kMB);
            }
        }
        for (int i = 0; i < 6; ++i)
            if (sizes[i]) pool.give(blocks[i]);
        fullSize.reset();
        EXPECT_EQ(pool.heldBytes(), 0u);
        EXPECT_EQ(mappedBytes(), before);
    }
}

// Suspended, blocks the C library keeps inside its heap go back to it before
// a block is made (it serves the new one from them); a mapped block is shrunk.
TEST(BufferPoolTest, ASuspendedPoolGivesHeapBlocksBackBeforeMakingOne) {
    // Freeing a mapped block of 16 MB has the C library take smaller ones
    // from its heap from then on.
    void* volatile probe = std::malloc(16 * kMB);
    std::free(probe);
    vx::BufferPool pool(0);
    vx::BufferPool::Suspension fullSize(pool);
    const std::size_t before = mappedBytes();
    void* heap[2] = {pool.take(2 * kMB), pool.take(2 * kMB)};
    void* mapped = pool.take(64 * kMB);
    ASSERT_TRUE(heap[0] && heap[1] && mapped);
    if (mappedBytes() - before > 65 * kMB) GTEST_SKIP() << "the C library mapped the small blocks";
    for (void* b : heap) pool.give(b);
    pool.give(mapped);
    EXPECT_GE(pool.keptBytes(), 68 * kMB);

    // A request of about a kept heap block's size takes it back.
    void* again = pool.take(2 * kMB);
    EXPECT_TRUE(again == heap[0] || again == heap[1]);
    // A larger one shrinks the mapped block, and the other heap block goes.
    EXPECT_EQ(pool.take(3 * kMB), mapped);
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(again);
    pool.give(mapped);
}

// A fresh large block comes with its pages already mapped (the kernel cleared
// each once, per huge page of its own thread), so the rows its holder writes
// from many threads find no page missing; a small one is left to its holder.
TEST(BufferPoolTest, AFreshLargeBlockHasItsPagesMappedWhenHandedOut) {
#ifdef MADV_POPULATE_WRITE
    vx::BufferPool pool(0);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto residentShare = [page](void* block, std::size_t bytes) {
        const auto start = reinterpret_cast<std::uintptr_t>(block) / page * page;
        const std::size_t pages = (reinterpret_cast<std::uintptr_t>(block) + bytes - start + page - 1) / page;
        std::vector<unsigned char> in(pages);
        if (::mincore(reinterpret_cast<void*>(start), pages * page, in.data()) != 0) return -1.0;
        return double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) / double(pages);
    };
    for (const std::size_t mb : {9, 40, 130}) {
        const std::size_t bytes = (mb << 20) + 12345;
        void* block = pool.take(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(residentShare(block, bytes), 1.0) << mb << " MB";
        std::free(block);
    }
#else
    GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
#endif
}

TEST(BufferPoolTest, TakeFloatsGivesBackToTheSharedPool) {
    auto& shared = vx::BufferPool::shared();
    shared.drain();
    const std::size_t capacity = shared.capacity();
    shared.setCapacity(64 * kMB);
    float* seen = nullptr;
    {
        auto floats = vx::BufferPool::takeFloats(2 * kMB / sizeof(float));
        ASSERT_TRUE(floats);
        seen = floats.get();
        floats[0] = 1.f;
    }
    EXPECT_GE(shared.keptBytes(), 2 * kMB);
    auto again = vx::BufferPool::takeFloats(2 * kMB / sizeof(float));
    EXPECT_EQ(again.get(), seen);
    EXPECT_FALSE(vx::BufferPool::takeFloats(SIZE_MAX / 2));
    shared.setCapacity(capacity);
}

}  // namespace
