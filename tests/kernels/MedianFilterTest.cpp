/*
 * Checks an 8-bit median filter for exact equality, byte by byte, against a slow brute-force
 * median and against OpenCV. The random images come from fixed seeds, so a failure repeats. The
 * low-level ctmf takes row strides and a memory budget that sets how many vertical stripes it
 * works in; ctmfStripeStarts is tested alone for that split. The ZRFX wrappers are tested for how
 * they fit the radius to the image. Mind the argument order: ctmf takes the source first, the
 * wrappers take the destination first.
 */
#include "kernels/MedianFilter.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(count);
    for (auto& b : v) b = std::uint8_t(rng() & 0xFF);
    return v;
}

// Sorts each (2r + 1)² window with borders repeated and takes its middle element.
std::vector<std::uint8_t> bruteMedian(const std::vector<std::uint8_t>& src, int w, int h, int cn, int r) {
    std::vector<std::uint8_t> out(src.size()), window;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < cn; ++c) {
                window.clear();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Clamping the coordinates repeats the border samples, so the window holds
                        // (2r + 1)² values even at a corner.
                        const int sy = std::clamp(y + dy, 0, h - 1), sx = std::clamp(x + dx, 0, w - 1);
                        window.push_back(src[(std::size_t(sy) * w + sx) * cn + c]);
                    }
                // The count is odd, so index size / 2 is the true middle: r = 2 gives 25 samples
                // and index 12. nth_element puts the right value there without a full sort.
                std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                out[(std::size_t(y) * w + x) * cn + c] = window[window.size() / 2];
            }
    return out;
}

struct MedianCase {
    int width, height, cn, r;
    unsigned long memsize;
};

TEST(MedianFilter, EqualsTheBruteForceMedianExactly) {
    // Small budgets force several stripes; 70 rows make two row bands.
    const MedianCase cases[] = {
        {20, 11, 1, 2, 5440},  {20, 11, 4, 2, 5440},     {37, 70, 1, 1, 524288}, {37, 70, 4, 3, 524288},
        {41, 19, 3, 4, 6000},  {64, 33, 1, 5, 524288},   {16, 16, 2, 7, 9000},   {9, 9, 1, 4, 524288},
        {100, 50, 1, 2, 524288}, {23, 67, 4, 0, 524288}, {30, 12, 1, 5, 544}};
    for (const MedianCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " cn" << c.cn << " r" << c.r << " mem"
                                          << c.memsize);
        const auto src = randomBytes(std::size_t(c.width) * c.height * c.cn, 7 + c.r);
        // The destination starts with a fixed non-zero byte, so samples the filter fails to write
        // show up as differences.
        std::vector<std::uint8_t> dst(src.size(), 0xCD);
        ctmf(src.data(), dst.data(), c.width, c.height, c.width * c.cn, c.width * c.cn, c.r, c.cn, c.memsize);
        EXPECT_EQ(dst, bruteMedian(src, c.width, c.height, c.cn, c.r));
    }
}

TEST(MedianFilter, StripesFollowTheCacheBudget) {
    int starts[8];
    // 10 histograms and r = 2 on 20 columns: ceil(16 / 6) = 3 stripes of 10 columns.
    ASSERT_EQ(ctmfStripeStarts(20, 2, 5440, starts, 8), 3);
    EXPECT_EQ(starts[0], 0);
    // Neighbouring stripes overlap by 2r = 4 columns, so starts advance by 10 - 4 = 6. The last
    // stripe begins at 12 and has just 8 columns left.
    EXPECT_EQ(starts[1], 6);
    EXPECT_EQ(starts[2], 12);
    EXPECT_EQ(ctmfStripeStarts(100, 2, 524288, starts, 8), 1);
    // A budget below 2r + 1 histograms is raised rather than dividing by zero or less.
    EXPECT_GT(ctmfStripeStarts(50, 3, 100, starts, 8), 1);
}

TEST(MedianFilter, RadiusIsClampedToWhatTheImageHolds) {
    // Corners count (r + 1)² times; with more radius than rows the window shrinks to fit.
    for (auto [w, h, r] : {std::tuple{1, 1, 5}, {3, 2, 4}, {2, 9, 3}, {7, 3, 200}, {300, 40, 200}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " r" << r);
        const auto src = randomBytes(std::size_t(w) * h, 99);
        std::vector<std::uint8_t> dst(src.size());
        ZRFX_MedianFilter8(dst.data(), src.data(), w, h, r);
        // The expected radius is the largest whose window fits both sides, with a ceiling of 127.
        // For 7x3 and r = 200 it is min(200, 3, 1, 127) = 1; for 3x2 it is 0, which returns the
        // source unchanged.
        const int fitted = std::min({r, (w - 1) / 2, (h - 1) / 2, 127});
        EXPECT_EQ(dst, bruteMedian(src, w, h, 1, fitted));
    }
    std::vector<std::uint8_t> untouched(4, 7);
    // A zero or negative width must return before anything is written.
    ZRFX_MedianFilter8(untouched.data(), untouched.data(), 0, 2, 1);
    ZRFX_MedianFilter8(untouched.data(), untouched.data(), -3, 2, 1);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 7));
}

TEST(MedianFilter, WrappersMatchOpenCV) {
    // OpenCV's median repeats the border samples too, so the two agree exactly.
    const int w = 131, h = 97;
    for (int r : {1, 2, 4, 9}) {
        SCOPED_TRACE(r);
        const auto grey = randomBytes(std::size_t(w) * h, 11);
        std::vector<std::uint8_t> ours(grey.size());
        ZRFX_MedianFilter8(ours.data(), grey.data(), w, h, r);
        cv::Mat theirs;
        // cv::Mat wraps the vector without copying and its constructor wants a non-const pointer,
        // hence the cast. OpenCV takes the full window side, so radius r becomes 2r + 1.
        cv::medianBlur(cv::Mat(h, w, CV_8UC1, const_cast<std::uint8_t*>(grey.data())), theirs, 2 * r + 1);
        // medianBlur allocates its result in one continuous block, so datastart to dataend covers
        // exactly the pixels, with no row padding.
        EXPECT_EQ(ours, std::vector<std::uint8_t>(theirs.datastart, theirs.dataend));

        const auto argb = randomBytes(std::size_t(w) * h * 4, 12);
        std::vector<std::uint8_t> ours4(argb.size());
        ZRFX_MedianFilterARGB8(ours4.data(), argb.data(), w, h, r);
        cv::Mat theirs4;
        cv::medianBlur(cv::Mat(h, w, CV_8UC4, const_cast<std::uint8_t*>(argb.data())), theirs4, 2 * r + 1);
        EXPECT_EQ(ours4, std::vector<std::uint8_t>(theirs4.datastart, theirs4.dataend));
    }
}

}  // namespace
