/*
 * Checks box and Gaussian blurs of float and byte images, mostly against slow models that work in
 * double precision or plain integers. A test fills an image, runs a kernel on its raw pointers and
 * compares the results: within a small tolerance against a double model, bit for bit where two
 * routes must agree, such as in place against separate buffers, or strips run in turn against the
 * whole call. Images are either one plane or four interleaved samples per pixel with alpha first.
 * The captured log lines are the only mutable state at file scope, and the test that uses them
 * clears them first and restores the sink afterwards.
 */
#include "kernels/Blur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KernelTestImages.h"
#include "platform/Log.h"

namespace {

// The radius counts pixels on each side of the centre, so a box covers 2 * radius + 1 pixels per
// axis: radius 4 means 9 x 9.
struct BoxCase {
    int width, height, radius;
};

// Empty strips (widths below 4), a radius beyond the image, a single pixel, tall and wide shapes.
const BoxCase kBoxCases[] = {{1, 1, 0}, {1, 1, 3},  {2, 17, 1}, {3, 5, 1},  {7, 4, 2},
                             {13, 9, 4}, {5, 3, 10}, {31, 6, 3}, {6, 31, 5}, {40, 12, 0}};

// The model averages each window afresh in double, so errors that build up in running sums would
// show as a difference. The destinations start at -1 to expose samples the kernel fails to write.
TEST(FastBlur, MatchesBruteForceBoxWithRepeatedBorders) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        const std::size_t pixels = std::size_t(c.width) * c.height;
        const auto argb = kt::randomFloats(pixels * 4, 7);
        std::vector<float> out(argb.size(), -1.0f);
        ZRFX_FastBlurARGBFFFF(out.data(), argb.data(), c.width, c.height, c.radius);
        EXPECT_LT(kt::maxAbsDifference(out, kt::boxMean(kt::toDouble(argb), c.width, c.height, 4, c.radius)), 1e-5);

        const auto plane = kt::randomFloats(pixels, 8);
        std::vector<float> planeOut(pixels, -1.0f);
        ZRFX_FastBlurPlanarF(planeOut.data(), plane.data(), c.width, c.height, c.radius);
        EXPECT_LT(kt::maxAbsDifference(planeOut, kt::boxMean(kt::toDouble(plane), c.width, c.height, 1, c.radius)), 1e-5);

        std::vector<float> twoPass(argb.size(), -1.0f);
        // This entry point is held to the first one's result only within a tolerance, not bit for
        // bit, so the two may round differently.
        _ZRFX_FastBlurARGBFFFF(twoPass.data(), argb.data(), c.width, c.height, c.radius);
        EXPECT_LT(kt::maxAbsDifference(twoPass, out), 1e-5);
    }
}

// Exact comparison is intended here: radius 0 has to hand back the input bits, with no trip
// through a sum and a division.
TEST(FastBlur, RadiusZeroCopiesAndConstantHalfStaysExact) {
    const auto argb = kt::randomFloats(9 * 5 * 4, 3);
    std::vector<float> out(argb.size());
    ZRFX_FastBlurARGBFFFF(out.data(), argb.data(), 9, 5, 0);
    EXPECT_EQ(out, argb);
    std::vector<float> plane(argb.begin(), argb.begin() + 45), planeOut(45);
    ZRFX_FastBlurPlanarF(planeOut.data(), plane.data(), 9, 5, 0);
    EXPECT_EQ(planeOut, plane);

    // With radius 1 the window sums nine halves to 4.5, which a float holds exactly, so the mean
    // has to come back as exactly 0.5, borders included.
    const std::vector<float> half(6 * 5 * 4, 0.5f);
    ZRFX_FastBlurARGBFFFF(out.data(), half.data(), 6, 5, 1);
    // The buffer still has the 180 floats of the 9 x 5 image, while this 6 x 5 image fills only
    // the first 120, so the comparison stops there.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 120), half);
    std::vector<float> halfPlane(30, 0.5f);
    ZRFX_FastBlurPlanarF(planeOut.data(), halfPlane.data(), 6, 5, 1);
    EXPECT_EQ(std::vector<float>(planeOut.begin(), planeOut.begin() + 30), halfPlane);
}

// Windows of later rows still need source rows that an in-place blur has already overwritten.
// Reading blurred values instead of the originals would change the output, and exact equality
// catches that.
TEST(FastBlur, InPlaceEqualsSeparateBuffers) {
    const int w = 23, h = 11, r = 3;
    const auto plane = kt::randomFloats(std::size_t(w) * h, 5);
    std::vector<float> separate(plane.size()), inPlace = plane;
    ZRFX_FastBlurPlanarF(separate.data(), plane.data(), w, h, r);
    ZRFX_FastBlurPlanarF(inPlace.data(), inPlace.data(), w, h, r);
    EXPECT_EQ(inPlace, separate);

    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 6);
    std::vector<float> separateArgb(argb.size()), inPlaceArgb = argb;
    ZRFX_FastBlurARGBFFFF(separateArgb.data(), argb.data(), w, h, r);
    ZRFX_FastBlurARGBFFFF(inPlaceArgb.data(), inPlaceArgb.data(), w, h, r);
    EXPECT_EQ(inPlaceArgb, separateArgb);
}

std::vector<std::string> g_logLines;
// The sink is passed as a plain function pointer and cannot capture a local, hence the global
// list. Storing a std::string copies the text, so the line need not outlive the call.
void captureLog(vx::LogLevel, const char* line) { g_logLines.emplace_back(line); }

TEST(FastBlur, RefusesANegativeRadiusWithoutTouchingTheDestination) {
    g_logLines.clear();
    vx::setLogSink(&captureLog);
    const std::vector<float> src(16 * 4, 0.25f);
    std::vector<float> dst(src.size(), 7.0f);
    // The three refused calls cover a negative radius in both layouts and then an empty width with
    // a valid radius. Each must log one line and leave the 7s in place.
    ZRFX_FastBlurARGBFFFF(dst.data(), src.data(), 4, 4, -1);
    ZRFX_FastBlurPlanarF(dst.data(), src.data(), 4, 4, -2);
    ZRFX_FastBlurPlanarF(dst.data(), src.data(), 0, 4, 1);
    // The sink goes back before the checks, because a failing ASSERT leaves the test at once and
    // would otherwise keep the capture installed for later tests.
    vx::setLogSink(nullptr);
    EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f));
    // A fatal check is needed because the next line indexes the list. Entry 1 belongs to the
    // planar call with radius -2.
    ASSERT_EQ(g_logLines.size(), 3u);
    EXPECT_NE(g_logLines[1].find("width > 0 && height > 0 && radius >= 0"), std::string::npos) << g_logLines[1];
}

TEST(FastBlur, StripWorkersCalledOneByOneGiveTheSameBits) {
    // The four strips fixed by the width, run on this thread in turn: what the
    // concurrent call must reproduce exactly, into another buffer and in
    // place. The taller shapes run through many bands of rows, with radii
    // below, across and beyond the rows kept for the in-place case; the
    // heights leave every count of rows the windows slide together.
    for (const BoxCase& c : {BoxCase{37, 13, 4}, BoxCase{29, 150, 20}, BoxCase{70, 97, 45}, BoxCase{5, 70, 100},
                             BoxCase{301, 40, 2}, BoxCase{3, 200, 1}, BoxCase{17, 131, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        const int w = c.width, h = c.height, r = c.radius;
        const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 11);
        const auto plane = kt::randomFloats(std::size_t(w) * h, 12);
        std::vector<float> serial(argb.size()), parallel(argb.size()), serialPlane(plane.size()),
            parallelPlane(plane.size());
        for (int s = 0; s < 4; ++s) {
            // Strip s covers columns from w * s / 4 up to, but not including, w * (s + 1) / 4. A
            // width of 37 gives the bounds 0, 9, 18, 27, 37; a width of 3 gives 0, 0, 1, 2, 3, so
            // the first strip is empty and must write nothing. Each call gets the whole source,
            // since windows reach across strip borders.
            ZRFX_FastBlurColumnARGBFFFF(serial.data(), argb.data(), w, h, r, w * s / 4, s == 3 ? w : w * (s + 1) / 4);
            ZRFX_FastBlurColumnPlanarF(serialPlane.data(), plane.data(), w, h, r, w * s / 4,
                                       s == 3 ? w : w * (s + 1) / 4);
        }
        ZRFX_FastBlurARGBFFFF(parallel.data(), argb.data(), w, h, r);
        ZRFX_FastBlurPlanarF(parallelPlane.data(), plane.data(), w, h, r);
        EXPECT_EQ(parallel, serial);
        EXPECT_EQ(parallelPlane, serialPlane);

        std::vector<float> inPlace = argb, inPlacePlane = plane;
        ZRFX_FastBlurARGBFFFF(inPlace.data(), inPlace.data(), w, h, r);
        ZRFX_FastBlurPlanarF(inPlacePlane.data(), inPlacePlane.data(), w, h, r);
        // The serial strips serve as the reference for both runs, so the in-place result is tied
        // to the separate-buffer result as well.
        EXPECT_EQ(inPlace, serial);
        EXPECT_EQ(inPlacePlane, serialPlane);
    }
}

TEST(FastBlur, MeanOfSquaresEqualsBlurOfTheSquaredImage) {
    // Squares formed as rows are read give the bits of a squared copy blurred
    // in place, across bands of rows, for a radius of 0 and beyond the image.
    for (const BoxCase& c : {BoxCase{37, 13, 4}, BoxCase{29, 150, 20}, BoxCase{5, 70, 100}, BoxCase{9, 5, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        for (int channels : {1, 4}) {
            // The range includes negative values, so a kernel that averaged the samples without
            // squaring them could not pass.
            const auto src = kt::randomFloats(std::size_t(c.width) * c.height * channels, 13, -2.0f, 2.0f);
            std::vector<float> squared(src.size()), out(src.size(), -1.0f);
            for (std::size_t i = 0; i < src.size(); ++i) squared[i] = src[i] * src[i];
            // The expected image is blurred over itself, so this comparison also relies on the
            // in-place blur being exact.
            if (channels == 4)
                ZRFX_FastBlurARGBFFFF(squared.data(), squared.data(), c.width, c.height, c.radius);
            else
                ZRFX_FastBlurPlanarF(squared.data(), squared.data(), c.width, c.height, c.radius);
            vx::boxMeanOfSquares(out.data(), src.data(), c.width, c.height, channels, c.radius);
            EXPECT_EQ(out, squared) << channels << " channels";
        }
    }
}

TEST(GaussianBlur, MatchesBruteForceConvolution) {
    for (float radius : {0.4f, 1.0f, 2.2f, 5.0f}) {
        SCOPED_TRACE(radius);
        const int w = 17, h = 12;
        int side = 0;
        // The helper reports the kernel's side through its second argument, and the convolution
        // below needs it for both dimensions.
        const auto kernel = kt::gaussianKernel(radius, side);
        const auto plane = kt::randomFloats(std::size_t(w) * h, 21);
        std::vector<float> out(plane.size());
        ZRFX_GaussianBlurF(out.data(), plane.data(), w, h, radius);
        EXPECT_LT(kt::maxAbsDifference(out, kt::convolve(kt::toDouble(plane), w, h, 1, kernel, side, side)), 2e-6);

        const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 22);
        std::vector<float> outArgb(argb.size());
        ZRFX_GaussianBlurARGBFFFF(outArgb.data(), argb.data(), w, h, radius);
        EXPECT_LT(kt::maxAbsDifference(outArgb, kt::convolve(kt::toDouble(argb), w, h, 4, kernel, side, side)), 2e-6);
    }
}

// Blurring a single 1 yields the kernel itself, so the nonzero area shows its side. The cases
// agree with 2 * ceil(radius) + 1: 1.0 gives 3, while 1.01 already gives 5.
TEST(GaussianBlur, KernelSideFollowsTheRadius) {
    struct Case {
        float radius;
        int side;
    };
    for (Case c : {Case{0.4f, 3}, Case{1.0f, 3}, Case{1.01f, 5}, Case{2.2f, 7}}) {
        SCOPED_TRACE(c.radius);
        // The widest kernel, side 7, reaches from 4 to 10 around the centre, so the borders of the
        // 15 x 15 image cannot affect the result.
        const int n = 15, centre = 7;
        std::vector<float> impulse(n * n, 0.0f), out(n * n);
        impulse[centre * n + centre] = 1.0f;
        ZRFX_GaussianBlurF(out.data(), impulse.data(), n, n, c.radius);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const bool inside = std::abs(x - centre) <= c.side / 2 && std::abs(y - centre) <= c.side / 2;
                if (inside) EXPECT_GT(out[y * n + x], 0.0f) << x << "," << y;
                else EXPECT_EQ(out[y * n + x], 0.0f) << x << "," << y;
            }
    }
}

TEST(GaussianBlur, InPlaceAndZeroRadius) {
    const int w = 19, h = 8;
    const auto plane = kt::randomFloats(std::size_t(w) * h, 4);
    std::vector<float> separate(plane.size()), inPlace = plane;
    ZRFX_GaussianBlurF(separate.data(), plane.data(), w, h, 2.5f);
    ZRFX_GaussianBlurF(inPlace.data(), inPlace.data(), w, h, 2.5f);
    EXPECT_EQ(inPlace, separate);

    // A radius of 0 has no kernel (every weight would be 0/0): the image passes unchanged.
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 5);
    std::vector<float> out(argb.size(), 3.0f);
    ZRFX_GaussianBlurARGBFFFF(out.data(), argb.data(), w, h, 0.0f);
    EXPECT_EQ(out, argb);
    // The destination still holds the image blurred with radius 2.5, so equality proves that the
    // kernel really copies and does not just return early.
    ZRFX_GaussianBlurF(separate.data(), plane.data(), w, h, 0.0f);
    EXPECT_EQ(separate, plane);
}

TEST(FastGaussianBlur, IsThreeBoxPassesOfTheScaledRadius) {
    const int w = 21, h = 14, radius = 8;  // box radius trunc(8 × 0.39) = 3
    const auto plane = kt::randomFloats(std::size_t(w) * h, 9);
    std::vector<double> expected = kt::toDouble(plane);
    // Each pass takes the previous result in double, without rounding to float in between. Three
    // passes of radius 3 together reach 9 pixels to each side.
    for (int pass = 0; pass < 3; ++pass) expected = kt::boxMean(expected, w, h, 1, 3);
    std::vector<float> out(plane.size());
    ZRFX_FastGaussianBlurPlanarF(out.data(), plane.data(), w, h, radius);
    EXPECT_LT(kt::maxAbsDifference(out, expected), 1e-5);
}

TEST(BoxBlurThroughBytes, EvenSizeGrowsByOneAndAlphaBecomesOne) {
    const int w = 9, h = 7;
    const auto argb = kt::randomFloats(std::size_t(w) * h * 4, 13);
    std::vector<float> out(argb.size());
    ZRFX_BoxBlur_ARGBFFFF(out.data(), argb.data(), w, h, 4);
    std::vector<double> bytes(argb.size());
    // Rounds half up to whole byte values: 0.5 becomes 127.5 + 0.5 = 128. Nothing clamps here, so
    // the model holds for samples from 0 to 1.
    for (std::size_t i = 0; i < argb.size(); ++i) bytes[i] = std::floor(argb[i] * 255.0 + 0.5);
    const auto box = kt::boxMean(bytes, w, h, 4, 2);  // 5 × 5
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % 4 == 0) {
            EXPECT_EQ(out[i], 1.0f);
        } else {
            // Exact equality is possible because a sum of 25 whole numbers divided by 25 never
            // ends in .5. The nearest fractions are .48 and .52, so tiny errors in the double mean
            // cannot flip the rounding.
            EXPECT_EQ(out[i], float(std::floor(box[i] + 0.5)) / 255.0f) << i;
        }
    }
    std::vector<float> copy(argb.size());
    // Size 0 bypasses the bytes altogether: samples keep their full float precision and alpha
    // keeps its value instead of becoming 1.
    ZRFX_BoxBlur_ARGBFFFF(copy.data(), argb.data(), w, h, 0);
    EXPECT_EQ(copy, argb);
}

TEST(IntegerBlur, TruncatesTheMeanAndLeavesAlphaAlone) {
    // A 3 × 3 window summing to 1276 gives 141 (141.8 truncated).
    std::vector<std::uint8_t> src = {141, 141, 141, 141, 148, 141, 141, 141, 141};
    std::vector<std::uint8_t> dst(9, 0);
    std::vector<int> sums(3);
    fast_blur(src.data(), dst.data(), 3, 3, 3, 3, 1, 1, 1, 1, sums.data());
    // Only the centre is checked, as its window covers exactly the nine pixels. Rounding to
    // nearest would give 142.
    EXPECT_EQ(dst[4], 141);

    // The radii differ so that swapping them would show; the call below takes ry before rx. The
    // window holds 5 * 3 = 15 samples.
    const int w = 11, h = 6, rx = 2, ry = 1;
    std::vector<std::uint8_t> argb(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = std::uint8_t((i * 37 + 11) % 256);
    std::vector<std::uint8_t> out(argb.size(), 9);
    fast_blur_argb(argb.data(), out.data(), w, h, w * 4, w * 4, ry, rx);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha must keep the destination's earlier 9; it is neither blurred nor copied from
            // the source.
            EXPECT_EQ(out[(std::size_t(y) * w + x) * 4], 9);
            for (int c = 1; c < 4; ++c) {
                int sum = 0;
                for (int dy = -ry; dy <= ry; ++dy)
                    for (int dx = -rx; dx <= rx; ++dx)
                        sum += argb[(std::size_t(kt::clampIndex(y + dy, h)) * w + kt::clampIndex(x + dx, w)) * 4 + c];
                // Integer division drops the remainder, so the kernel has to match the truncated
                // mean exactly, including at borders, where clamped indices repeat the edge
                // pixels.
                EXPECT_EQ(out[(std::size_t(y) * w + x) * 4 + c], sum / 15) << x << "," << y << "," << c;
            }
        }
}

}  // namespace
