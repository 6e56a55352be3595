// The largest image this computer takes: the memory it really has left (or
// its control group's room) against the full-size render's working set.

#include "platform/BufferPool.h"
#include "platform/MemoryBudget.h"

#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using vx::MemoryBudget;

namespace {

constexpr std::uint64_t MB = std::uint64_t(1) << 20;

struct AvailableFor {
    explicit AvailableFor(std::uint64_t bytes) { MemoryBudget::setAvailableBytes(bytes); }
    ~AvailableFor() { MemoryBudget::setAvailableBytes(std::nullopt); }
};

}  // namespace

TEST(MemoryBudget, ReadsTheAvailableMemoryAndTheControlGroupsRoom) {
    EXPECT_EQ(MemoryBudget::memAvailable("MemTotal:       32768000 kB\nMemFree:  100 kB\nMemAvailable:   12576148 kB\n"),
              std::uint64_t(12576148) * 1024);
    EXPECT_FALSE(MemoryBudget::memAvailable("MemTotal: 1 kB\n"));
    EXPECT_FALSE(MemoryBudget::memAvailable("MemAvailable: nonsense\n"));

    struct Case {
        const char* limit;
        const char* usage;
        std::optional<std::uint64_t> room;
    };
    for (const Case& c : std::vector<Case>{{"max\n", "123\n", std::nullopt},
                                           {"1000\n", "400\n", 600},
                                           {"1000\n", "1400\n", 0},
                                           {"1000\n", "", 1000},
                                           {"", "", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.limit) + "/" + c.usage);
        EXPECT_EQ(MemoryBudget::cgroupRoom(c.limit, c.usage), c.room);
    }

    // The smallest room of the group and its ancestors counts; groups without a limit count for nothing.
    fixtures::TempFolder root;
    auto group = [&](const std::string& path, const char* limit, const char* usage) {
        std::filesystem::create_directories(root.path / path);
        fixtures::writeFile(root / (path + "/memory.max"), limit);
        fixtures::writeFile(root / (path + "/memory.current"), usage);
    };
    group("user", "8000\n", "1000\n");
    group("user/app", "max\n", "900\n");
    group("user/app/run", "5000\n", "4500\n");
    group("other", "10\n", "10\n");
    EXPECT_EQ(MemoryBudget::cgroupRoomAt(root.path.string(), "/user/app/run", "memory.max", "memory.current"), 500u);
    EXPECT_EQ(MemoryBudget::cgroupRoomAt(root.path.string(), "/user/app", "memory.max", "memory.current"), 7000u);
    EXPECT_FALSE(MemoryBudget::cgroupRoomAt(root.path.string(), "/nowhere", "memory.max", "memory.current"));
}

TEST(MemoryBudget, AnImageTooLargeForTheMemorySaysWhatItNeedsAndWhatThereIs) {
    const AvailableFor available(4096 * MB);
    EXPECT_EQ(MemoryBudget::availableBytes(), 4096 * MB);
    EXPECT_TRUE(MemoryBudget::checkImage(6000, 4000).ok());

    const vx::Status huge = MemoryBudget::checkImage(20000, 20000);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().code(), vx::kErrorTooLarge);
    const std::uint64_t neededMB = (MemoryBudget::bytesNeeded(20000, 20000) + MB / 2) / MB;
    EXPECT_EQ(huge.error().localizedDescription(), "the image is too large for this computer's memory (" +
                                                       std::to_string(neededMB) + " MB needed, 4096 MB available)");

    // The largest image is the edge of what checkImage accepts.
    const std::uint64_t largest = MemoryBudget::largestImagePixels();
    EXPECT_TRUE(MemoryBudget::checkImage(largest, 1).ok());
    EXPECT_FALSE(MemoryBudget::checkImage(largest + 1, 1).ok());

    // Sizes whose needs overflow any arithmetic are refused, not wrapped round.
    EXPECT_FALSE(MemoryBudget::checkImage(std::uint64_t(1) << 40, std::uint64_t(1) << 40).ok());

    // Working buffers kept from the last photograph's renders are memory the
    // next one may need: weighing an image gives them up first.
    for (auto weigh : {+[] { (void)MemoryBudget::checkImage(6000, 4000); }, +[] { (void)MemoryBudget::largestImagePixels(); }}) {
        vx::BufferPool::shared().give(vx::BufferPool::shared().take(4 * MB));
        ASSERT_GT(vx::BufferPool::shared().keptBytes(), 0u);
        weigh();
        EXPECT_EQ(vx::BufferPool::shared().keptBytes(), 0u);
    }

    // Less than the render's fixed part takes no image at all.
    const AvailableFor little(100 * MB);
    EXPECT_EQ(MemoryBudget::largestImagePixels(), 0u);
    EXPECT_FALSE(MemoryBudget::checkImage(1, 1).ok());
}

// QUENARA_AVAILABLE_MEMORY_MB stands in for the machine's memory: every test
// executable sets it (tests/support/TestMemoryBudget.h), so a test that is not
// about the budget passes whatever else the machine runs. A budget set in the
// process still comes first.
TEST(MemoryBudget, TheEnvironmentStandsInForTheMachinesMemory) {
    const char* set = std::getenv("QUENARA_AVAILABLE_MEMORY_MB");
    const std::optional<std::string> saved = set ? std::optional<std::string>(set) : std::nullopt;

    ::setenv("QUENARA_AVAILABLE_MEMORY_MB", "278", 1);
    EXPECT_EQ(MemoryBudget::availableBytes(), 278 * MB);
    const vx::Status small = MemoryBudget::checkImage(640, 480);
    ASSERT_FALSE(small.ok()) << "a busy machine's figure refuses even a small photo";
    const std::uint64_t neededMB = (MemoryBudget::bytesNeeded(640, 480) + MB / 2) / MB;
    EXPECT_EQ(small.error().localizedDescription(), "the image is too large for this computer's memory (" +
                                                        std::to_string(neededMB) + " MB needed, 278 MB available)");
    ::setenv("QUENARA_AVAILABLE_MEMORY_MB", "4096", 1);
    EXPECT_TRUE(MemoryBudget::checkImage(640, 480).ok());
    EXPECT_TRUE(MemoryBudget::checkImage(6000, 4000).ok());
    {
        const AvailableFor little(100 * MB);
        EXPECT_EQ(MemoryBudget::availableBytes(), 100 * MB);
    }
    EXPECT_EQ(MemoryBudget::availableBytes(), 4096 * MB);

    if (saved)
        ::setenv("QUENARA_AVAILABLE_MEMORY_MB", saved->c_str(), 1);
    else
        ::unsetenv("QUENARA_AVAILABLE_MEMORY_MB");
}
