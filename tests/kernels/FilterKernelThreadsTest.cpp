// The filters that no live effect calls yet fan their rows, regions, stripes
// and grid slices out over however many threads are free: the result must not
// change by a single bit with the thread count.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KernelTestImages.h"
#include "kernels/BilateralGrid.h"
#include "kernels/ContrastFilters.h"
#include "kernels/HistogramEqualisation.h"
#include "kernels/MedianFilter.h"
#include "kernels/ToneFilters.h"
#include "kernels/TruncatedBilateralFilter.h"

namespace {

// Both are prime, so a split into equal bands of several rows or columns leaves a remainder.
constexpr int kW = 157, kH = 139;

// Runs the filters in a fixed order and keeps their outputs as float vectors, so that two runs can
// be compared index by index. Byte and 16-bit results widen to float exactly, which keeps a
// bitwise comparison meaningful. The values in argb must stay within 0..1, because converting a
// float beyond the range of a byte is undefined.
std::vector<std::vector<float>> runAll(const std::vector<float>& argb) {
    const std::size_t pixels = std::size_t(kW) * kH;
    std::vector<float> plane(pixels);
    for (std::size_t i = 0; i < pixels; ++i) plane[i] = argb[i * 4 + 2];
    std::vector<std::uint8_t> bytes(pixels * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(argb[i] * 255.0f);
    std::vector<std::vector<float>> out;
    // Growing out moves the inner vectors but not their heap storage, and each returned pointer
    // serves a single call.
    auto argbOut = [&]() -> float* { return out.emplace_back(pixels * 4).data(); };
    auto planeOut = [&]() -> float* { return out.emplace_back(pixels).data(); };
    auto fromBytes = [&](const std::vector<std::uint8_t>& b) { out.emplace_back(b.begin(), b.end()); };

    ZRFX_SmartContrast(argb.data(), argbOut(), kW, kH, 0.7f, 4.0f);
    ZRFX_UnsharpMaskF(argbOut(), argb.data(), kW, kH, 9, 1.2f);
    ZRFX_UnsharpMaskF_2(argbOut(), argb.data(), kW, kH, 9, 1.2f);
    ZRFX_ClarityF(argbOut(), argb.data(), kW, kH, 0.8f);
    ZRFX_DetailEnhancement(argbOut(), argb.data(), kW, kH, true, 0.5f, 0.2f, 0.5f, 0.4f, 0.1f, 0.5f, 0.3f, 0.1f, 0.5f,
                           2.0f, 1.0f);
    ZRFX_LightenShadowsF(argbOut(), argb.data(), kW, kH, 0.6f, 2.0f);
    // Run with an image as the third argument and then with nullptr, so both forms are compared
    // across thread counts.
    ZRFX_DarkenHighlightsF(argbOut(), argb.data(), argb.data(), kW, kH, -0.6f, 2.0f);
    ZRFX_DarkenHighlightsF(argbOut(), argb.data(), nullptr, kW, kH, -0.6f, 2.0f);
    ZRFX_VignetteF(argbOut(), argb.data(), kW, kH, 0.8f, 0.1f, 0.3f, 0.6f);
    ZRFX_FocusMask(argbOut(), argb.data(), kW, kH, 0.0f, 0.02f, 0.5f);
    ZRFX_Binarization(planeOut(), plane.data(), kW, kH, false, 0.4f);
    dt_bilateral_gray(plane.data(), planeOut(), kW, kH, 8.0f, 0.1f);
    truncated_kernel_bf_gray(plane.data(), planeOut(), kW, kH, 3.0f, 0.08f);
    // The function is handed null pointers and stores buffers in them that the caller owns; they
    // are copied into out before std::free releases them.
    float* levels[4] = {nullptr, nullptr, nullptr, nullptr};
    const float spatial[4] = {1, 2, 4, 8}, range[4] = {1, 0.1f, 0.1f, 0.1f};
    split_color_image_to_gray_details(bytes.data(), levels, spatial, range, 4, kW, kH, 1);
    for (float* level : levels) {
        out.emplace_back(level, level + pixels);
        std::free(level);
    }

    std::vector<std::uint8_t> median(bytes.size());
    ZRFX_MedianFilterARGB8(median.data(), bytes.data(), kW, kH, 6);
    fromBytes(median);
    std::vector<std::uint8_t> grey(pixels);
    for (std::size_t i = 0; i < pixels; ++i) grey[i] = bytes[i * 4 + 2];
    std::vector<std::uint8_t> greyMedian(pixels);
    ctmf(grey.data(), greyMedian.data(), kW, kH, kW, kW, 3, 1, 4000);  // several stripes and row bands
    fromBytes(greyMedian);
    // 156 = 12 × 13 and 138 = 6 × 23, so the size divides by the 12 and 6 passed below. These are
    // the first 21528 values of grey, whose rows are 157 wide, so the picture shears by a pixel a
    // row, which doesn't matter when two runs are compared. ZRFX_HistEq works in place, hence the
    // copy.
    std::vector<std::uint8_t> equalised(grey.begin(), grey.begin() + 156 * 138);
    ZRFX_HistEq(equalised.data(), 156, 138, 0, 255, 12, 6, 64, 2.5f);
    fromBytes(equalised);
    std::vector<std::uint16_t> wide(156 * 138);
    // 255 × 16 = 4080 stays within the 0 to 4095 range given to CLAHE.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = std::uint16_t(grey[i] * 16);
    CLAHE(wide.data(), 156, 138, 0, 4095, 12, 6, 256, 2.5f);
    out.emplace_back(wide.begin(), wide.end());
    return out;
}

TEST(FilterKernelThreads, OneThreadGivesTheSameBitsAsAllThreads) {
    const auto argb = kt::randomFloats(std::size_t(kW) * kH * 4, 71);
    const auto parallel = runAll(argb);
    std::vector<std::vector<float>> serial;
    {
        // The limit lasts as long as this object, so the braces confine it to the serial run.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = runAll(argb);
    }
    // The loop indexes both vectors up to serial.size(), so a length mismatch has to stop the test
    // here.
    ASSERT_EQ(serial.size(), parallel.size());
    // memcmp tells 0.0 from -0.0 and accepts NaNs with equal bits, unlike a float comparison.
    for (std::size_t k = 0; k < serial.size(); ++k)
        EXPECT_EQ(std::memcmp(serial[k].data(), parallel[k].data(), serial[k].size() * sizeof(float)), 0) << "output " << k;
}

// Every filter on images down to one pixel, with parameters far beyond what the
// image holds: nothing reads outside a buffer (the address-sanitizer build
// checks that) and nothing comes out as NaN.
TEST(FilterKernelThreads, TinyImagesAndExtremeParameters) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {3, 2}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const std::size_t pixels = std::size_t(w) * h;
        const auto argb = kt::randomFloats(pixels * 4, 72);
        // plane is just the first values of argb with the channels mixed; the checks don't depend
        // on what it shows.
        std::vector<float> plane(argb.begin(), argb.begin() + long(pixels)), out(pixels * 4), planeOut(pixels);
        // Rejects infinities as well as NaN.
        auto finite = [](const std::vector<float>& v) {
            return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
        };
        for (float big : {0.0f, 1e6f, -1e6f}) {
            ZRFX_SmartContrast(argb.data(), out.data(), w, h, 0.9f, big);
            EXPECT_TRUE(finite(out));
            ZRFX_UnsharpMaskF(out.data(), argb.data(), w, h, int(big), 1.0f);
            ZRFX_UnsharpMaskF_2(out.data(), argb.data(), w, h, int(big) % 1000, 1.0f);
            ZRFX_ClarityF(out.data(), argb.data(), w, h, big);
            ZRFX_DetailEnhancement(out.data(), argb.data(), w, h, true, 1, 1, 1, 1, 1, 1, 1, 1, 1, big, big);
            EXPECT_TRUE(finite(out));
            ZRFX_LightenShadowsF(out.data(), argb.data(), w, h, big, big);
            EXPECT_TRUE(finite(out));
            ZRFX_DarkenHighlightsF(out.data(), argb.data(), nullptr, w, h, big, big);
            EXPECT_TRUE(finite(out));
            ZRFX_VignetteF(out.data(), argb.data(), w, h, 1.0f, big, big, big);
            EXPECT_TRUE(finite(out));
            ZRFX_FocusMask(out.data(), argb.data(), w, h, 0.0f, big, 0.5f);
            dt_bilateral_gray(plane.data(), planeOut.data(), w, h, big, big);
            EXPECT_TRUE(finite(planeOut));
            truncated_kernel_bf_gray(plane.data(), planeOut.data(), w, h, big, big);
            EXPECT_TRUE(finite(planeOut));
            // The median of a constant image is that constant whatever the radius, so the output
            // must equal the input.
            std::vector<std::uint8_t> bytes(pixels * 4, 77), median(bytes.size());
            ZRFX_MedianFilterARGB8(median.data(), bytes.data(), w, h, int(big));
            EXPECT_EQ(median, bytes);
        }
    }
}

}  // namespace
