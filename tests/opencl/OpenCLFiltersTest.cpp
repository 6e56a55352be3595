// The OpenCL box blur, the OpenCL bilateral filter and the device DCT of
// every patch position, each against its CPU counterpart.

#include <gtest/gtest.h>

#include <cmath>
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
        std::vector<float> cpu(src.size()), gpu(src.size(), -1.0f);
        ZRFX_FastBlurARGBFFFF(cpu.data(), src.data(), c.width, c.height, c.radius);
        box_blur_argbf_cl(src.data(), gpu.data(), c.width, c.height, c.radius);
        // Both keep running sums in float, in different orders.
        EXPECT_LE(kt::maxAbsDifference(gpu, cpu), 2e-6);
    }
}

// The filter as its program text defines it, in double.
std::vector<double> bilateralReference(const std::vector<float>& src, int width, int height) {
    std::vector<double> out(src.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double centre = src[std::size_t(y) * width + x];
            double sum = 0, weights = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const double v = src[std::size_t(kt::clampIndex(y + dy, height)) * width +
                                         kt::clampIndex(x + dx, width)];
                    const double w = std::exp(-(dx * dx + dy * dy) / (2 * 1.5 * 1.5)) *
                                     std::exp(-(v - centre) * (v - centre) / (2 * 0.1 * 0.1));
                    sum += w * v;
                    weights += w;
                }
            out[std::size_t(y) * width + x] = sum / weights;
        }
    return out;
}

TEST(OpenCLFilters, BilateralFilterUsesItsBundledProgram) {
    clt::sharedContext();
    const int width = 45, height = 31;
    std::vector<float> src = kt::randomFloats(std::size_t(width) * height, 22, 0.0f, 0.2f);
    for (int y = 0; y < height; ++y)  // an edge the filter must keep
        for (int x = width / 2; x < width; ++x) src[std::size_t(y) * width + x] += 0.7f;
    std::vector<float> dst(src.size(), -1.0f);
    // The path is not a program source: nothing is read from it.
    ASSERT_TRUE(bilateral_filter_gray_cl(src.data(), dst.data(), width, height, "/nonexistent/evil.cl"));
    EXPECT_LE(kt::maxAbsDifference(dst, bilateralReference(src, width, height)), 1e-5);
    EXPECT_FALSE(bilateral_filter_gray_cl(src.data(), dst.data(), 0, height, nullptr));
}

TEST(OpenCLFilters, DeviceDctOfEveryPatchEqualsTheCpuDct) {
    clt::sharedContext();
    const int width = 41, height = 27;
    const std::vector<float> plane = kt::randomFloats(std::size_t(width) * height, 23);
    std::vector<float> cpu(64 * plane.size(), 7.0f), gpu(64 * plane.size(), 7.0f);
    vx::_dct_CPU(plane.data(), cpu.data(), width, height);
    ASSERT_TRUE(VX_DCT8x8(plane.data(), gpu.data(), width, height));
    EXPECT_EQ(gpu, cpu);  // same sums in the same order; positions not computed keep their 7
}

}  // namespace

namespace {

TEST(VXOpenCL, TheQueueIsMadeOnceAndNamesItsDevice) {
    clt::sharedContext();
    testing::internal::CaptureStdout();
    const auto queue = vx::VXOpenCL::queue();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(VXOpenCL_queue(), queue);
    // PoCL offers no GPU, so the queue says it took the CPU.
    EXPECT_EQ(printed.rfind(" == GCL is using CPU! ==\nCreated a dispatch queue using the ", 0), 0u) << printed;
}

}  // namespace
