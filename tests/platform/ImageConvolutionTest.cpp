/*
 * Compares the float and byte convolutions with slow reference sums worked out pixel by pixel in
 * the tests. Both references take their coordinates through clampIndex, so a sample outside the
 * image repeats the nearest edge pixel. Float results may differ by a small tolerance, while byte
 * results must match exactly. The last test checks that refused calls report the right error and
 * leave the destination alone.
 */
#include "platform/ImageConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ImageError.h"

namespace {

// Needs n of at least 1, as std::clamp requires ordered bounds. With n = 6, -1 becomes 0 and 6
// becomes 5.
int clampIndex(int i, int n) { return std::clamp(i, 0, n - 1); }

TEST(ImageConvolution, AppliesTheKernelAsWrittenWithRepeatedBorders) {
    // An asymmetric 3 × 5 kernel shows which way the kernel lies.
    const int w = 9, h = 6, kh = 3, kw = 5;
    std::vector<float> kernel(kh * kw);
    // Weights run from -0.04 to 0.10 with no two alike, so a flipped or transposed kernel changes
    // the sums.
    for (int i = 0; i < kh * kw; ++i) kernel[i] = float(i + 1) * 0.01f - 0.05f;
    for (int channels : {1, 4}) {
        SCOPED_TRACE(channels);
        std::vector<float> src(std::size_t(w) * h * channels), dst(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 101) / 100.0f;
        const vx::Status status = channels == 1 ? vx::convolvePlanarF(src.data(), dst.data(), w, h, kernel.data(), kh, kw, 0.25f)
                                                : vx::convolveARGBFFFF(src.data(), dst.data(), w, h, kernel.data(), kh, kw, 0.25f);
        ASSERT_TRUE(status.ok());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    // Starts from the bias passed as 0.25f. The offsets i - 1 and j - 2 centre the
                    // 3 × 5 kernel, so kernel[0] weighs the pixel one row up and two columns left,
                    // without the flip of a mathematical convolution.
                    double s = 0.25;
                    for (int i = 0; i < kh; ++i)
                        for (int j = 0; j < kw; ++j)
                            s += kernel[i * kw + j] *
                                 src[(std::size_t(clampIndex(y + i - 1, h)) * w + clampIndex(x + j - 2, w)) * channels + c];
                    ASSERT_NEAR(dst[(std::size_t(y) * w + x) * channels + c], s, 1e-6) << x << "," << y << "," << c;
                }
    }
}

TEST(ImageConvolution, BoxOfBytesRoundsToNearest) {
    // Images taller than one band of rows, and boxes taller than a band and than the image.
    struct Case {
        int w, h, kh, kw;
    } cases[] = {{7, 5, 3, 5}, {9, 70, 41, 3}, {13, 100, 3, 9}, {5, 33, 101, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " box " << c.kh << "x" << c.kw);
        std::vector<std::uint8_t> src(std::size_t(c.w) * c.h * 4), dst(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t((i * 53 + 7) % 256);
        ASSERT_TRUE(vx::boxConvolveARGB8888(src.data(), dst.data(), c.w, c.h, c.kh, c.kw).ok());
        const int area = c.kh * c.kw;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    int s = 0;
                    // The minus applies before the division, which truncates towards zero: for kh
                    // = 41 the rows run from -20 to 20. This covers the whole box just because the
                    // sizes are odd.
                    for (int dy = -c.kh / 2; dy <= c.kh / 2; ++dy)
                        for (int dx = -c.kw / 2; dx <= c.kw / 2; ++dx)
                            s += src[(std::size_t(clampIndex(y + dy, c.h)) * c.w + clampIndex(x + dx, c.w)) * 4 + ch];
                    // Adding half the area rounds to nearest: with area 15, a sum of 22 gives 29 /
                    // 15 = 1 and 23 gives 30 / 15 = 2. The areas are odd, so no ties occur.
                    ASSERT_EQ(dst[(std::size_t(y) * c.w + x) * 4 + ch], (s + area / 2) / area) << x << "," << y << "," << ch;
                }
    }
}

TEST(ImageConvolution, RefusesWhatItCannotDoWithoutWriting) {
    std::vector<float> src(16, 1.0f), dst(16, 5.0f);
    const float kernel[4] = {1, 1, 1, 1};
    struct Case {
        vx::Status status;
        std::int64_t code;
    };
    // The calls run while this array is built, so by the loop all have returned.
    const Case cases[] = {
        {vx::convolvePlanarF(src.data(), dst.data(), 4, 4, kernel, 2, 2), vx::kImageErrorInvalidKernelSize},
        {vx::convolvePlanarF(src.data(), src.data(), 4, 4, kernel, 1, 1), vx::kImageErrorBuffersOverlap},
        {vx::convolvePlanarF(src.data(), dst.data(), 0, 4, kernel, 1, 1), vx::kImageErrorInvalidSize},
        {vx::convolveARGBFFFF(nullptr, dst.data(), 1, 1, kernel, 1, 1), vx::kImageErrorNullBuffer},
        {vx::boxConvolveARGB8888(nullptr, nullptr, 1, 1, 3, 3), vx::kImageErrorNullBuffer},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.status.ok());
        EXPECT_EQ(c.status.error().domain(), vx::kVXImageErrorDomain);
        EXPECT_EQ(c.status.error().code(), c.code);
    }
    // Checked after all the calls: one written element would differ from the 5.0f fill.
    EXPECT_EQ(dst, std::vector<float>(16, 5.0f));
}

}  // namespace
