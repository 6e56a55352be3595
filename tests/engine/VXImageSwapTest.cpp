/*
 * Checks how VXImage parks its pixels in a temporary file and brings them back. Swapping writes
 * the file and normally frees the memory; loading reads the pixels in again and gives up the
 * image's share of the file. Copies made without data share the file through a use count, and the
 * last share to go deletes it.
 */
#include "engine/VXImage.h"

#include "VXImageTestAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// 7 × 5 pixels make 560 bytes. Red holds the column and green the row, so the expected value at an
// index can be worked out by hand.
std::shared_ptr<VXImage> sample() {
    return makeImage(7, 5, [](auto x, auto y) { return std::array<float, 4>{0, float(x), float(y), 0.5f}; });
}

// The swap file is named after the clock with six decimals. A quarter is exact in binary, so the
// name is 1234567.250000 without rounding.
double pinnedClock() { return 1234567.25; }

struct PinnedClock {
    // Initialised before the constructor body runs, so it holds the earlier clock, which the
    // destructor puts back even when an assertion leaves the test early.
    double (*saved)() = VXImageTestAccess::swapClock();
    PinnedClock() { VXImageTestAccess::setSwapClock(pinnedClock); }
    ~PinnedClock() { VXImageTestAccess::setSwapClock(saved); }
};

}  // namespace

TEST(VXImageSwap, SharedFileLivesUntilTheLastUserLoadsOrDies) {
    auto image = sample();
    auto reference = image->copyWithZone();
    ASSERT_TRUE(image->swap());
    ASSERT_TRUE(image->swapPath());
    const std::string path = *image->swapPath();
    EXPECT_EQ(image->data(), nullptr);
    EXPECT_EQ(fs::file_size(path), 7u * 5u * 16u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto a = image->copyNoData();
    auto b = image->copyNoData();
    // The image and its two copies. Each load takes one away, so the file outlives both loads and
    // goes with the image itself.
    EXPECT_EQ(VXImage::swapPathUseCount(path), 3);
    ASSERT_TRUE(a->load());
    ASSERT_TRUE(b->load());
    EXPECT_EQ(std::memcmp(a->data(), reference->data(), 7 * 5 * 16), 0);
    EXPECT_FALSE(a->swapPath());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(VXImage::swapPathUseCount(path), 1);
    image.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(VXImage::swapPathUseCount(path), 0);
}

// Each failed attempt appends the next digit to the name already tried, giving the endings 0, 01,
// 012. With the plain name and the first ending taken, the two images get 01 and 012.
TEST(VXImageSwap, CollisionsTakeTheCounterSuffixes) {
    PinnedClock clock;
    const std::string base = (fs::temp_directory_path() / "1234567.250000").string();
    for (const char* suffix : {"", "0", "01", "012"}) fs::remove(base + suffix);  // leftovers of an aborted run
    std::ofstream(base) << "taken";
    fs::create_symlink("/nonexistent-target", base + "0");  // never followed, only skipped
    auto image = sample();
    ASSERT_TRUE(image->swapAndClearData(false));
    EXPECT_EQ(*image->swapPath(), base + "01");
    EXPECT_NE(image->data(), nullptr);  // both in memory and in the file
    EXPECT_FALSE(fs::exists("/nonexistent-target"));
    auto second = sample();
    ASSERT_TRUE(second->swap());
    EXPECT_EQ(*second->swapPath(), base + "012");
    image.reset();
    second.reset();
    EXPECT_FALSE(fs::exists(base + "01"));
    EXPECT_FALSE(fs::exists(base + "012"));
    fs::remove(base);
    fs::remove(base + "0");
}

TEST(VXImageSwap, LoadAndEmptyDataWithPixelsPresent) {
    auto image = sample();
    const float* before = image->data();
    EXPECT_TRUE(image->load());  // no swap path: nothing touched
    EXPECT_FALSE(image->swapPath());
    image->makeEmptyData();
    EXPECT_EQ(image->data(), before);
    // Pixel 5 of the first row, red lane: the existing pixels were not cleared.
    EXPECT_EQ(image->data()[5 * 4 + 1], 5.0f);

    ASSERT_TRUE(image->swap());
    const std::string path = *image->swapPath();
    image->makeEmptyData();  // drops the file and gives a fresh buffer
    EXPECT_NE(image->data(), nullptr);
    EXPECT_FALSE(image->swapPath());
    EXPECT_FALSE(fs::exists(path));
}

// After the edit the file no longer matches memory, so swapping must write a new one. The old file
// stays as it was for the copy that shares it.
TEST(VXImageSwap, SwappingOutAgainKeepsTheEditsMadeSince) {
    auto image = sample();
    ASSERT_TRUE(image->swapAndClearData(false));  // file written, pixels kept
    const std::string first = *image->swapPath();
    auto before = image->copyNoData();  // shares the first file
    // Index 14 is the green lane of pixel 3 in row 0, which held 0 before.
    image->data()[4 * 3 + 2] = 42.0f;
    ASSERT_TRUE(image->swap());
    ASSERT_TRUE(image->swapPath());
    EXPECT_NE(*image->swapPath(), first);
    ASSERT_TRUE(image->load());
    EXPECT_EQ(image->data()[4 * 3 + 2], 42.0f);
    // The copy taken before the edit still reads the pixels of that time.
    ASSERT_TRUE(before->load());
    EXPECT_EQ(before->data()[4 * 3 + 2], 0.0f);
    EXPECT_FALSE(fs::exists(first));
}

TEST(VXImageSwap, FailedLoadKeepsTheFile) {
    auto image = sample();
    ASSERT_TRUE(image->swap());
    const std::string path = *image->swapPath();
    // 100 of 560 bytes remain. A short read must not count as loaded, and the path is kept because
    // the file is still the image's only link to its pixels.
    fs::resize_file(path, 100);
    EXPECT_FALSE(image->load());
    EXPECT_EQ(image->data(), nullptr);
    EXPECT_EQ(image->swapPath(), path);
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);
    EXPECT_FALSE(image->load());
    image.reset();  // deleting a file that is gone is no error
}

TEST(VXImageSwap, SwapAndReturnCopyHandsOverThePixels) {
    auto image = sample();
    const float* pixels = image->data();
    // The buffer moves to the copy without being duplicated, and the image is left with the file
    // alone.
    auto copy = image->swapAndReturnCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->data(), pixels);
    EXPECT_EQ(image->data(), nullptr);
    ASSERT_TRUE(image->swapPath());
    ASSERT_TRUE(image->load());
    EXPECT_EQ(std::memcmp(image->data(), copy->data(), 7 * 5 * 16), 0);
    VXImage empty;
    EXPECT_FALSE(empty.swapAndReturnCopy());
}
