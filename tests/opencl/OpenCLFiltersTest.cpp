// The OpenCL box blur, the OpenCL bilateral filter and the device DCT of
// every patch position, each against its CPU counterpart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "OpenCLTestSetup.h"
#include "kernels/BlockMatchingCPU.h"
#include "kernels/Blur.h"
#include "kernels/GPUTransforms.h"
#include "kernels/KernelTestImages.h"
#include "kernels/OpenCLFilters.h"
#include "kernels/VXOpenCL.h"
#include "platform/DispatchQueue.h"

namespace {

TEST(OpenCLFilters, BoxBlurEqualsTheCpuBoxBlur) {
    clt::sharedContext();
    const struct {
        int width, height, radius;
    } cases[] = {
        {37, 23, 0}, {64, 48, 3}, {130, 9, 12},
        {5, 3, 7},  // a box larger than the image repeats the border samples
        {1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " radius " << c.radius);
        const std::vector<float> src = kt::randomFloats(4 * std::size_t(c.width) * c.height, 21);
        // The blur call gives this test no status to check, so its outcome is judged from the
        // destination alone. Starting it at -1 makes samples left unwritten stand out from a
        // blurred result.
        std::vector<float> cpu(src.size()), gpu(src.size(), -1.0f);
        ZRFX_FastBlurARGBFFFF(cpu.data(), src.data(), c.width, c.height, c.radius);
        box_blur_argbf_cl(src.data(), gpu.data(), c.width, c.height, c.radius);
        // Both keep running sums in float, in different orders.
        EXPECT_LE(kt::maxAbsDifference(gpu, cpu), 2e-6);
    }
    // A failed job leaves dst as it was instead of writing what the device returned.
    const std::vector<float> src = kt::randomFloats(4 * 16 * 8, 25);
    std::vector<float> dst(src.size(), -1.0f);
    // The failure has to be set up before the blur is called, and through runBlock, which hands
    // over the context it belongs to.
    clt::sharedContext().runBlock([](vx::VXCLContext& c) { c.injectFailure("clEnqueueNDRangeKernel"); });
    box_blur_argbf_cl(src.data(), dst.data(), 16, 8, 1);
    // The comparison is exact and covers each sample, so even a partly written destination fails.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](float v) { return v == -1.0f; }));
}

// The filter as its program text defines it, in double.
std::vector<double> bilateralReference(const std::vector<float>& src, int width, int height) {
    // Each output is a normalised weighted mean over a 7 x 7 window. Working in double keeps the
    // reference's own rounding far below the 1e-5 the test allows.
    std::vector<double> out(src.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double centre = src[std::size_t(y) * width + x];
            double sum = 0, weights = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    // Positions outside the image are mapped by clampIndex rather than skipped, so
                    // a border pixel also sums 49 terms.
                    const double v = src[std::size_t(kt::clampIndex(y + dy, height)) * width +
                                         kt::clampIndex(x + dx, width)];
                    // The first factor falls with distance, the second with difference in value.
                    // Three columns away gives exp(-9 / 4.5), about 0.14; a step of 0.5 in value
                    // gives exp(-12.5), about 4e-6, so samples across a strong edge hardly count.
                    const double w = std::exp(-(dx * dx + dy * dy) / (2 * 1.5 * 1.5)) *
                                     std::exp(-(v - centre) * (v - centre) / (2 * 0.1 * 0.1));
                    sum += w * v;
                    weights += w;
                }
            // For finite input the divisor is at least 1, because the centre sample has distance 0
            // and difference 0 and so weighs exactly 1.
            out[std::size_t(y) * width + x] = sum / weights;
        }
    return out;
}

TEST(OpenCLFilters, BilateralFilterUsesItsBundledProgram) {
    clt::sharedContext();
    const int width = 45, height = 31;
    std::vector<float> src = kt::randomFloats(std::size_t(width) * height, 22, 0.0f, 0.2f);
    // Columns 22 to 44 are raised, leaving about 0 to 0.2 on the left and 0.7 to 0.9 on the right.
    for (int y = 0; y < height; ++y)  // an edge the filter must keep
        for (int x = width / 2; x < width; ++x) src[std::size_t(y) * width + x] += 0.7f;
    std::vector<float> dst(src.size(), -1.0f);
    // The path is not a program source: nothing is read from it.
    ASSERT_TRUE(bilateral_filter_gray_cl(src.data(), dst.data(), width, height, "/nonexistent/evil.cl"));
    EXPECT_LE(kt::maxAbsDifference(dst, bilateralReference(src, width, height)), 1e-5);
    // An empty image must be refused with false.
    EXPECT_FALSE(bilateral_filter_gray_cl(src.data(), dst.data(), 0, height, nullptr));
}

TEST(OpenCLFilters, DeviceDctOfEveryPatchEqualsTheCpuDct) {
    clt::sharedContext();
    const int width = 41, height = 27;
    const std::vector<float> plane = kt::randomFloats(std::size_t(width) * height, 23);
    // Each pixel position owns 64 floats, so both buffers hold 41 x 27 x 64 = 70848. They need the
    // same fill, since the comparison below covers the whole buffers.
    std::vector<float> cpu(64 * plane.size(), 7.0f), gpu(64 * plane.size(), 7.0f);
    vx::_dct_CPU(plane.data(), cpu.data(), width, height);
    ASSERT_TRUE(VX_DCT8x8(plane.data(), gpu.data(), width, height));
    EXPECT_TRUE(gpu == cpu);  // same sums in the same order; positions not computed keep their 7
}

}  // namespace

namespace {

TEST(VXOpenCL, TheQueueIsMadeOnceAndNamesItsDevice) {
    clt::sharedContext();
    // Capturing must start before queue() is called, because the text is expected in what that
    // call prints.
    testing::internal::CaptureStdout();
    const auto queue = vx::VXOpenCL::queue();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(VXOpenCL_queue(), queue);
    // PoCL offers no GPU, so the queue says it took the CPU.
    EXPECT_EQ(printed.rfind(" == GCL is using CPU! ==\nCreated a dispatch queue using the ", 0), 0u) << printed;
}

}  // namespace

namespace {

TEST(GPUTransforms, PatchSearchesEqualAPlainSearch) {
    clt::sharedContext();
    const int width = 40, height = 30, p = 4, N = 6, K = 5;
    // The limit applies to the mean squared difference of a 4 x 4 patch. With levels 0.25 apart,
    // five samples one level off give 0.3125 / 16 = 0.0195 and pass; six give 0.0234 and fail.
    const float threshold = 0.02f;
    // Few levels, so equal distances happen and their order is tested.
    std::vector<float> image = kt::randomFloats(std::size_t(width) * height, 24);
    for (float& v : image) v = std::floor(v * 4.0f) / 4.0f;
    // Column 0 cuts the search window on the left, while column 36 and row 26 are the last places
    // where a 4-wide patch fits in 40 x 30.
    const std::vector<std::uint32_t> columns = {0, 9, 30, 36}, rows = {3, 26};
    const int nCol = 4, nRow = 2;

    // Each reference has a record of N + 1 floats: the match count, then the positions. The fill
    // of 9 reveals slots the search fails to write, as unused ones must read -1.
    std::vector<float> found(std::size_t(nCol) * nRow * (N + 1), 9.0f);
    ASSERT_TRUE(patches_gcl(columns.data(), rows.data(), nCol, nRow, image.data(), width, threshold, height, p, N,
                            found.data()));
    std::vector<float> distances(std::size_t(nCol) * nRow * K * K), positions(distances.size());
    ASSERT_TRUE(precompute_BM2_gcl(columns.data(), rows.data(), nCol, nRow, image.data(), width, height, K, p,
                                   distances.data(), positions.data()));

    // Sums squared differences without bounds checks, so callers must pass corners whose whole
    // patch lies inside the image.
    auto ssd = [&](int ax, int ay, int bx, int by) {
        float s = 0.0f;
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < p; ++j) {
                const float d = image[std::size_t(ay + i) * width + ax + j] - image[std::size_t(by + i) * width + bx + j];
                s += d * d;
            }
        return s;
    };
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c) {
            SCOPED_TRACE(testing::Message() << "reference " << columns[c] << ", " << rows[r]);
            const int x = int(columns[c]), y = int(rows[r]);
            const std::size_t ref = std::size_t(r) * nCol + c;
            std::vector<std::pair<float, int>> candidates;  // stable: visiting order
            if (x + p <= width && y + p <= height)
                for (int dy = -8; dy <= 7; ++dy)
                    for (int dx = -8; dx <= 7; ++dx) {
                        const int cx = x + dx, cy = y + dy;
                        // Candidates that stick out are dropped, not moved inside, so none appears
                        // twice. Reference (0, 3) keeps 8 x 11 = 88.
                        if (cx < 0 || cy < 0 || cx + p > width || cy + p > height) continue;
                        const float d = ssd(x, y, cx, cy) / float(p * p);
                        if (d <= threshold) candidates.emplace_back(d, cy * width + cx);
                    }
            // Only distances are compared, so ties stay in visiting order. The reference itself
            // has distance 0, yet an identical patch visited earlier comes before it.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const int count = std::min<int>(N, int(candidates.size()));
            std::vector<float> expected(N + 1, -1.0f);
            expected[0] = float(count);
            for (int k = 0; k < count; ++k) expected[1 + k] = float(candidates[k].second);
            EXPECT_EQ(std::vector<float>(found.begin() + ref * (N + 1), found.begin() + (ref + 1) * (N + 1)),
                      expected);

            const int px = std::clamp(x, 0, width - p), py = std::clamp(y, 0, height - p);
            for (int i = 0; i < K; ++i)
                for (int j = 0; j < K; ++j) {
                    // Here positions are clamped instead of dropped, so entries repeat at the
                    // border: for px = 0 the five columns are 0, 0, 0, 1, 2.
                    const int cx = std::clamp(px + j - K / 2, 0, width - p);
                    const int cy = std::clamp(py + i - K / 2, 0, height - p);
                    const std::size_t at = (ref * K + i) * K + j;
                    // These distances are plain sums, not divided by p * p as in the search above.
                    EXPECT_EQ(distances[at], ssd(px, py, cx, cy));
                    EXPECT_EQ(positions[at], float(cy * width + cx));
                }
        }
}

}  // namespace
