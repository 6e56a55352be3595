// Kernels run from two queues at once (a preset thumbnail renders while the
// main render runs), and their row loops take however many threads are free:
// neither may change a single bit of the result.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <functional>
#include <thread>

#include "KernelTestImages.h"
#include "kernels/Blur.h"
#include "kernels/EdgeMask.h"
#include "kernels/ExposureCurve.h"
#include "kernels/GradientMap.h"
#include "kernels/GuidedFilter.h"

namespace {

// Neither side is a multiple of 4 or 8, so a loop working on such groups of pixels is left with a
// remainder in each row (67 = 8 · 8 + 3).
constexpr int kW = 67, kH = 41;

// Every kernel of the live road, on one image, into one buffer each.
std::vector<std::vector<float>> runAll(const std::vector<float>& argb) {
    // The single-channel kernels get the colour at offset 2 as their input, and the one at offset
    // 1 serves as the separate guide.
    const std::size_t pixels = std::size_t(kW) * kH;
    std::vector<float> plane(pixels), guide(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        plane[i] = argb[i * 4 + 2];
        guide[i] = argb[i * 4 + 1];
    }
    std::vector<std::vector<float>> out;
    out.reserve(16);
    out.emplace_back(pixels * 4);
    // Argument order differs between kernels: the four blurs take the destination first, the
    // guided filters, edge masks and gradient map take the source first.
    ZRFX_FastBlurARGBFFFF(out.back().data(), argb.data(), kW, kH, 5);
    out.emplace_back(pixels);
    ZRFX_FastBlurPlanarF(out.back().data(), plane.data(), kW, kH, 3);
    out.emplace_back(pixels);
    ZRFX_GaussianBlurF(out.back().data(), plane.data(), kW, kH, 5.0f);
    out.emplace_back(pixels * 4);
    ZRFX_GaussianBlurARGBFFFF(out.back().data(), argb.data(), kW, kH, 2.5f);
    out.emplace_back(pixels * 4);
    guided_filter_argb(argb.data(), out.back().data(), kW, kH, 10.0f, 0.14f);
    out.emplace_back(pixels);
    guided_filter_gray(plane.data(), out.back().data(), kW, kH, 4.0f, 0.07f);
    out.emplace_back(pixels);
    guided_filter_gray_guided(plane.data(), guide.data(), out.back().data(), kW, kH, 4.0f, 0.07f);
    out.emplace_back(pixels);
    ZRFX_MakeEdgesMaskPlanarF(plane.data(), out.back().data(), kW, kH, 0.3f);
    out.emplace_back(pixels * 4);
    ZRFX_MakeEdgesMaskARGBFFFF(argb.data(), out.back().data(), kW, kH, 0.6f);
    out.emplace_back(pixels);
    ZRFX_GradientMapARGBtoF(argb.data(), out.back().data(), kW, kH, 8);
    out.emplace_back(pixels);
    // This one is evaluated value by value on the calling thread, so only the test with two
    // callers runs it concurrently.
    for (std::size_t i = 0; i < pixels; ++i) out.back()[i] = apply_exposure(plane[i], 1.7f, 0.9f, 0.5f);
    return out;
}

// The index k in a failure message is the position in which runAll appends its buffers, 0 being
// the ARGB fast blur.
TEST(KernelConcurrency, OneThreadGivesTheSameBitsAsAllThreads) {
    const auto argb = kt::randomFloats(std::size_t(kW) * kH * 4, 91);
    const auto parallel = runAll(argb);
    std::vector<std::vector<float>> serial;
    {
        // The limit holds only while this object lives; the inner scope ends it so that later
        // tests get their threads back.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = runAll(argb);
    }
    ASSERT_EQ(serial.size(), parallel.size());
    for (std::size_t k = 0; k < serial.size(); ++k) EXPECT_EQ(serial[k], parallel[k]) << "kernel " << k;
}

// The two inputs differ, so scratch memory shared between the callers would show up as a mismatch
// with the sequential runs made afterwards.
TEST(KernelConcurrency, TwoCallersAtOnceGetTheirSequentialResults) {
    const auto first = kt::randomFloats(std::size_t(kW) * kH * 4, 92);
    const auto second = kt::randomFloats(std::size_t(kW) * kH * 4, 93);
    std::vector<std::vector<float>> concurrentFirst, concurrentSecond;
    {
        std::thread a([&] { concurrentFirst = runAll(first); });
        std::thread b([&] { concurrentSecond = runAll(second); });
        // Both joins must come before the results are read, since the threads write them without a
        // lock.
        a.join();
        b.join();
    }
    EXPECT_EQ(concurrentFirst, runAll(first));
    EXPECT_EQ(concurrentSecond, runAll(second));
}

}  // namespace
