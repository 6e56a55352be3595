// The Hough accumulator drawn into an image, and the shared pixels of the
// permutohedral image.

#include "kernels/HoughTransform.h"
#include "kernels/PermutohedralImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> greyImage(int w, int h, float v) {
    std::vector<float> p(std::size_t(w * h * 4), v);
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = 0.3f;
    return p;
}

TEST(Hough, RowCountUsesIntegerHalves) {
    EXPECT_EQ(5, vx::houghdetail::rowCount(6, 8));    // √(9 + 16)
    EXPECT_EQ(5, vx::houghdetail::rowCount(7, 9));    // halves 3 and 4 again
    EXPECT_EQ(0, vx::houghdetail::rowCount(1, 1));
    EXPECT_EQ(363, vx::houghdetail::rowCount(512, 512));  // ⌈256√2⌉
}

TEST(Hough, WithoutVotesTheGreyImageComesBack) {
    const int w = 9, h = 7;
    auto in = greyImage(w, h, 0.0f);
    for (int i = 0; i < w * h; ++i) {
        in[std::size_t(4 * i + 1)] = 0.9f;  // grey (0.9 + 0.6 + 0.6) / 3 < 0.75 nowhere
        in[std::size_t(4 * i + 2)] = 0.6f * float(i % 3) / 2.0f;
        in[std::size_t(4 * i + 3)] = 0.3f;
    }
    std::vector<float> out(in.size(), -1.0f);
    hough(in.data(), out.data(), w, h);
    for (int i = 0; i < w * h; ++i) {
        const float grey = (in[std::size_t(4 * i + 1)] + in[std::size_t(4 * i + 2)] + in[std::size_t(4 * i + 3)]) / 3;
        for (int c = 1; c < 4; ++c) ASSERT_FLOAT_EQ(grey, out[std::size_t(4 * i + c)]);
        ASSERT_EQ(-1.0f, out[std::size_t(4 * i)]) << "alpha is not written";
    }
}

TEST(Hough, AVerticalLineVotesForOneCellPerAngle) {
    // A bright column at x = w/2 + 10 of a 400 × 40 image: at θ = 0 every one of
    // its 40 pixels votes for ρ = 10, the largest cell, drawn as 1 at row 10,
    // column 0; at θ = 180 ρ is −10 and no cell gains.
    const int w = 400, h = 40;
    auto in = greyImage(w, h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int c = 1; c < 4; ++c) in[std::size_t(4 * (y * w + w / 2 + 10) + c)] = 1.0f;
    std::vector<float> out(in.size());
    hough(in.data(), out.data(), w, h);
    EXPECT_FLOAT_EQ(1.0f, out[std::size_t(4 * (10 * w) + 1)]);
    float largest = 0;
    for (int rho = 0; rho < h; ++rho)
        for (int theta = 0; theta < 360; ++theta) {
            const float v = out[std::size_t(4 * (rho * w + theta) + 2)];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            largest = std::max(largest, v);
        }
    EXPECT_EQ(1.0f, largest);
    EXPECT_FLOAT_EQ(0.0f, out[std::size_t(4 * (10 * w + 180) + 3)]);
    // Beyond column 359 the grey image stays: the column itself is outside the accumulator.
    EXPECT_FLOAT_EQ(0.0f, out[std::size_t(4 * (5 * w + 380) + 1)]);
}

TEST(PermutohedralImage, CopiesShareThePixelsUntilTheLastGoes) {
    permutohedral_bf::Image empty;
    EXPECT_EQ(0, empty.useCount());
    EXPECT_EQ(nullptr, empty.data());
    auto* first = new permutohedral_bf::Image(3, 2, 4);
    EXPECT_EQ(0.0f, first->data()[23]);
    first->at(2, 1)[3] = 7.0f;
    permutohedral_bf::Image copy = *first;
    EXPECT_EQ(2, copy.useCount());
    EXPECT_EQ(first->data(), copy.data());
    delete first;
    EXPECT_EQ(1, copy.useCount());
    EXPECT_EQ(7.0f, copy.data()[23]);
    EXPECT_EQ(3, copy.width());
    EXPECT_EQ(2, copy.height());
    EXPECT_EQ(4, copy.channels());
}

}  // namespace
