/*
 * Checks the guided filter's three entries, ARGB, grey and grey with a separate guide, against a
 * slow reference in double and against properties that need none: a flat image stays flat, a
 * radius below 1 returns the source, in-place calls equal separate buffers, and a huge eps leaves
 * two box means. Random inputs come from fixed seeds. The last test makes the box mean's
 * allocations fail and collects the error lines through a log sink; sink and failure switch are
 * process-wide and are reset before the checks.
 */
#include "kernels/GuidedFilter.h"

#include <gtest/gtest.h>

#include "KernelTestImages.h"
#include "kernels/Blur.h"
#include "platform/Log.h"

#include <string>
#include <vector>

namespace {

struct GuidedCase {
    int width, height;
    float radius, eps;
};

// 37 × 23 gives fifteen one-row bands and a remainder; 9 × 5 has fewer rows than bands.
const GuidedCase kCases[] = {{37, 23, 0.9f, 0.1f}, {37, 23, 1.0f, 0.1f},  {37, 23, 3.7f, 0.14f},
                             {37, 23, 6.0f, 0.3f}, {9, 5, 2.0f, 0.2f},    {9, 5, 12.0f, 0.1f}};

TEST(GuidedFilter, MatchesBruteForceReference) {
    for (const GuidedCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius << " eps" << c.eps);
        const std::size_t pixels = std::size_t(c.width) * c.height;
        // The filter takes a float radius but its box is whole pixels: 3.7 acts as 3 and 0.9 as 0,
        // so the reference gets the truncated value.
        const int r = int(c.radius);
        const auto plane = kt::randomFloats(pixels, 31), guide = kt::randomFloats(pixels, 32);
        const auto argb = kt::randomFloats(pixels * 4, 33);
        std::vector<float> out(pixels), outArgb(pixels * 4);

        guided_filter_gray(plane.data(), out.data(), c.width, c.height, c.radius, c.eps);
        // Without a separate guide the plane guides itself, so the reference receives it twice.
        const auto P = kt::toDouble(plane);
        EXPECT_LT(kt::maxAbsDifference(out, kt::referenceGuided(P, P, c.width, c.height, 1, r, c.eps)), 2e-5);

        guided_filter_gray_guided(plane.data(), guide.data(), out.data(), c.width, c.height, c.radius, c.eps);
        EXPECT_LT(kt::maxAbsDifference(out, kt::referenceGuided(P, kt::toDouble(guide), c.width, c.height, 1, r, c.eps)),
                  2e-5);

        // Alpha is compared along with the colour channels: all four carry random values.
        guided_filter_argb(argb.data(), outArgb.data(), c.width, c.height, c.radius, c.eps);
        const auto A = kt::toDouble(argb);
        EXPECT_LT(kt::maxAbsDifference(outArgb, kt::referenceGuided(A, A, c.width, c.height, 4, r, c.eps)), 2e-5);
    }
}

TEST(GuidedFilter, RadiusBelowOneReturnsTheSource) {
    const auto argb = kt::randomFloats(12 * 7 * 4, 41);
    std::vector<float> out(argb.size());
    for (float radius : {0.0f, 0.99f, -3.0f}) {
        guided_filter_argb(argb.data(), out.data(), 12, 7, radius, 0.1f);
        EXPECT_EQ(out, argb) << radius;
        // 84 = 12 × 7: the first floats of the ARGB data serve as a plane.
        std::vector<float> plane(argb.begin(), argb.begin() + 84), planeOut(84);
        guided_filter_gray(plane.data(), planeOut.data(), 12, 7, radius, 0.1f);
        EXPECT_EQ(planeOut, plane) << radius;
    }
}

TEST(GuidedFilter, ConstantImageStaysConstantUpToItsEdges) {
    // With 0.5 every sum is exact, so eps 0 meets a variance of exactly 0: no 0/0.
    for (float level : {0.37f, 0.5f})
    for (float eps : {0.0f, 0.01f, 0.5f}) {
        SCOPED_TRACE(level);
        const std::vector<float> flat(20 * 18 * 4, level);
        std::vector<float> out(flat.size());
        guided_filter_argb(flat.data(), out.data(), 20, 18, 4.0f, eps);
        EXPECT_LT(kt::maxAbsDifference(out, flat), 1e-6) << eps;
        guided_filter_gray(flat.data(), out.data(), 20, 18, 4.0f, eps);
        // The grey call works on 20 × 18 = 360 samples; the rest of out still holds the ARGB
        // result.
        EXPECT_LT(kt::maxAbsDifference(std::vector<float>(out.begin(), out.begin() + 360),
                                       std::vector<float>(flat.begin(), flat.begin() + 360)),
                  1e-6)
            << eps;
    }
}

TEST(GuidedFilter, InPlaceEqualsSeparateBuffers) {
    const int w = 29, h = 17;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 51);
    std::vector<float> separate(argb.size()), inPlace = argb;
    guided_filter_argb(argb.data(), separate.data(), w, h, 3.0f, 0.14f);
    // The comparison is exact, so a source sample read after it had been overwritten would show.
    guided_filter_argb(inPlace.data(), inPlace.data(), w, h, 3.0f, 0.14f);
    EXPECT_EQ(inPlace, separate);
    // Working in the caller's scratch instead of a plane of its own, whatever the scratch held.
    std::vector<float> scratch = kt::randomFloats(argb.size(), 54), withScratch(argb.size()), intoSource = argb;
    guided_filter_argb(argb.data(), withScratch.data(), w, h, 3.0f, 0.14f, scratch.data());
    EXPECT_EQ(withScratch, separate);
    guided_filter_argb(intoSource.data(), intoSource.data(), w, h, 3.0f, 0.14f, scratch.data());
    EXPECT_EQ(intoSource, separate);

    const auto plane = kt::randomFloats(std::size_t(w) * h, 52), guide = kt::randomFloats(std::size_t(w) * h, 53);
    std::vector<float> gray(plane.size()), grayInPlace = plane;
    guided_filter_gray(plane.data(), gray.data(), w, h, 3.0f, 0.14f);
    guided_filter_gray(grayInPlace.data(), grayInPlace.data(), w, h, 3.0f, 0.14f);
    EXPECT_EQ(grayInPlace, gray);

    std::vector<float> guided(plane.size()), intoGuide = guide;
    guided_filter_gray_guided(plane.data(), guide.data(), guided.data(), w, h, 2.0f, 0.2f);
    // Here the output lands on the guide, not on the plane, so no guide sample may be needed again
    // once it is overwritten.
    guided_filter_gray_guided(plane.data(), intoGuide.data(), intoGuide.data(), w, h, 2.0f, 0.2f);
    EXPECT_EQ(intoGuide, guided);
}

TEST(GuidedFilter, LargeEpsTendsToTwoBoxMeans) {
    const int w = 25, h = 19, r = 3;
    const auto plane = kt::randomFloats(std::size_t(w) * h, 61);
    std::vector<float> out(plane.size());
    guided_filter_gray(plane.data(), out.data(), w, h, float(r), 100.0f);
    // As eps outweighs the local variance, the slope of each window's linear fit goes to 0 and its
    // offset to the window mean. Averaging those offsets over the windows is the second box mean.
    const auto twice = kt::boxMean(kt::boxMean(kt::toDouble(plane), w, h, 1, r), w, h, 1, r);
    EXPECT_LT(kt::maxAbsDifference(out, twice), 1e-4);
}

// Shared with the sink below, which is a plain function and has no other way to hand lines back;
// the test clears it first.
std::vector<std::string> g_errors;
void captureErrors(vx::LogLevel level, const char* line) {
    if (level == vx::LogLevel::Error) g_errors.emplace_back(line);
}

// A box mean without memory for its band sums makes no mean: every filter
// then hands its input on whole (in place too) and says so, rather than build
// its coefficients from a mean of squares that is not one.
TEST(GuidedFilter, WithoutMemoryForABoxMeanTheInputIsHandedOnAndLogged) {
    const int width = 37, height = 23;
    const std::size_t pixels = std::size_t(width) * height;
    const auto plane = kt::randomFloats(pixels, 51), guide = kt::randomFloats(pixels, 52);
    const auto argb = kt::randomFloats(pixels * 4, 53);
    g_errors.clear();
    vx::setLogSink(&captureErrors);
    vx::failBoxBlurAllocationsForTesting(true);
    // -1 marks outputs that the filter has not written, while the in-place buffers begin as copies
    // of their input.
    std::vector<float> argbOut(argb.size(), -1.0f), argbInPlace = argb, scratch(argb.size());
    std::vector<float> planeOut(pixels, -1.0f), guidedOut(pixels, -1.0f), guidedInPlace = plane;
    guided_filter_argb(argb.data(), argbOut.data(), width, height, 3.0f, 0.1f);
    guided_filter_argb(argbInPlace.data(), argbInPlace.data(), width, height, 3.0f, 0.1f);
    std::vector<float> argbScratchOut(argb.size(), -1.0f);
    guided_filter_argb(argb.data(), argbScratchOut.data(), width, height, 3.0f, 0.1f, scratch.data());
    guided_filter_gray(plane.data(), planeOut.data(), width, height, 3.0f, 0.1f);
    guided_filter_gray_guided(plane.data(), guide.data(), guidedOut.data(), width, height, 3.0f, 0.1f);
    guided_filter_gray_guided(guidedInPlace.data(), guide.data(), guidedInPlace.data(), width, height, 3.0f, 0.1f);
    // Must be reset before the last call, which needs memory again, and before later tests in the
    // same process.
    vx::failBoxBlurAllocationsForTesting(false);
    vx::setLogSink(nullptr);

    EXPECT_EQ(argbOut, argb);
    EXPECT_EQ(argbInPlace, argb);
    EXPECT_EQ(argbScratchOut, argb);
    EXPECT_EQ(planeOut, plane);
    // With a separate guide it is the plane that is handed on, not the guide.
    EXPECT_EQ(guidedOut, plane);
    EXPECT_EQ(guidedInPlace, plane);
    // Only lines with the filter's own words are counted, one for each of the six calls, so error
    // lines from other code do not disturb the total.
    int filterLines = 0;
    for (const std::string& line : g_errors)
        filterLines += line.find("guided filter: not enough memory") != std::string::npos;
    EXPECT_EQ(filterLines, 6) << ::testing::PrintToString(g_errors);

    // With memory again the filter filters.
    guided_filter_argb(argb.data(), argbOut.data(), width, height, 3.0f, 0.1f);
    EXPECT_NE(argbOut, argb);
}

}  // namespace
