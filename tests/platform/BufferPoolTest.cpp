#include "platform/BufferPool.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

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

// A full-size render reuses its photograph-sized blocks one after another,
// but a kept block never stands beside a new one.
TEST(BufferPoolTest, ASuspendedPoolKeepsABlockOnlyUntilTheNextRequest) {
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
        pool.give(again);
        void* other = pool.take(2 * kMB);
        EXPECT_EQ(pool.keptBytes(), 0u);
        {
            vx::BufferPool::Suspension inner(pool);
            pool.give(other);
        }
        EXPECT_GE(pool.keptBytes(), 2 * kMB);
    }
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(pool.take(4 * kMB));
    EXPECT_GE(pool.keptBytes(), 4 * kMB);
}

// Bytes the C library holds in blocks it mapped on its own.
std::size_t mappedBytes() { return mallinfo2().hblkhd; }

// Suspended, a request no kept block fits is served by shrinking the smallest
// larger kept block (its pages stay, with what they hold) once the others are
// freed: no new mapping stands beside a kept one. Nothing kept is large enough
// for a larger request, which maps afresh.
TEST(BufferPoolTest, ASuspendedSmallerRequestShrinksAKeptBlockAndFreesTheRest) {
    struct Case {
        const char* what;
        std::size_t request;
        int reusedFill;  // what the block holds: the kept block's fill, or 0 when fresh
    };
    const Case cases[] = {
        {"a little smaller than the smaller block", 40 * kMB, 0x33},
        {"between the two blocks", 56 * kMB, 0x5a},
        {"a small block", 2 * kMB, 0x33},
        {"larger than every block", 100 * kMB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::BufferPool pool(512 * kMB);
        vx::BufferPool::Suspension fullSize(pool);
        const std::size_t before = mappedBytes();
        auto* larger = static_cast<unsigned char*>(pool.take(64 * kMB));
        auto* smaller = static_cast<unsigned char*>(pool.take(48 * kMB));
        ASSERT_TRUE(larger && smaller);
        if (mappedBytes() < before + 112 * kMB) GTEST_SKIP() << "the C library does not map large blocks";
        std::memset(larger, 0x5a, 64 * kMB);
        std::memset(smaller, 0x33, 48 * kMB);
        pool.give(smaller);
        pool.give(larger);
        EXPECT_GE(pool.keptBytes(), 112 * kMB);

        auto* block = static_cast<unsigned char*>(pool.take(c.request));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(pool.keptBytes(), 0u);
        const std::size_t mapped = mappedBytes() - before;
        EXPECT_GE(mapped, c.request);
        EXPECT_LE(mapped, c.request + 2 * kMB);
        for (std::size_t at : {std::size_t(0), c.request / 2, c.request - 1})
            EXPECT_EQ(block[at], c.reusedFill) << "byte " << at;
        std::free(block);
        EXPECT_EQ(mappedBytes(), before);
    }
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
