#include "kernels/TruncatedBilateralFilter.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "KernelTestImages.h"

namespace {

// The grid filter step by step in double: nearest-cell splat, two [1, 2, 1]
// passes per axis over the interior, trilinear read-back divided by the weight.
std::vector<double> referenceFilter(const std::vector<float>& src, int w, int h, float s, float r) {
    double lo = src[0], hi = src[0];
    for (float v : src) lo = std::min(lo, double(v)), hi = std::max(hi, double(v));
    const int X = int(float(w - 1) / s) + 5, Y = int(float(h - 1) / s) + 5, Z = int(float(hi - lo) / r) + 5;
    auto at = [&](int x, int y, int z) { return (std::size_t(x) * Y + y) * Z + z; };
    std::vector<double> value(std::size_t(X) * Y * Z, 0), weight(value.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = src[std::size_t(y) * w + x];
            const int gx = int(float(x) * (1.0f / s) + 0.5f), gy = int(float(y) * (1.0f / s) + 0.5f);
            const int gz = int((v - float(lo)) * (1.0f / r) + 0.5f);
            value[at(gx + 2, gy + 2, gz + 2)] += v;
            weight[at(gx + 2, gy + 2, gz + 2)] += 1;
        }
    for (int axis = 0; axis < 3; ++axis)
        for (int pass = 0; pass < 2; ++pass) {
            auto nv = value, nw = weight;
            std::fill(nv.begin(), nv.end(), 0.0);
            std::fill(nw.begin(), nw.end(), 0.0);
            for (int x = 1; x < X - 1; ++x)
                for (int y = 1; y < Y - 1; ++y)
                    for (int z = 1; z < Z - 1; ++z) {
                        const int dx = axis == 0, dy = axis == 1, dz = axis == 2;
                        const auto i = at(x, y, z), a = at(x - dx, y - dy, z - dz), b = at(x + dx, y + dy, z + dz);
                        nv[i] = (value[a] + 2 * value[i] + value[b]) / 4;
                        nw[i] = (weight[a] + 2 * weight[i] + weight[b]) / 4;
                    }
            value.swap(nv);
            weight.swap(nw);
        }
    std::vector<double> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = src[std::size_t(y) * w + x];
            const double p[3] = {x / double(s) + 2, y / double(s) + 2, (v - lo) / r + 2};
            const int last[3] = {X - 1, Y - 1, Z - 1};
            int l[3], u[3];
            double f[3];
            for (int k = 0; k < 3; ++k) {
                l[k] = std::min(int(p[k]), last[k]);
                u[k] = std::min(l[k] + 1, last[k]);
                f[k] = p[k] - l[k];
            }
            double sv = 0, sw = 0;
            for (int c = 0; c < 8; ++c) {
                const double wt = (c & 1 ? f[0] : 1 - f[0]) * (c & 2 ? f[1] : 1 - f[1]) * (c & 4 ? f[2] : 1 - f[2]);
                const auto i = at(c & 1 ? u[0] : l[0], c & 2 ? u[1] : l[1], c & 4 ? u[2] : l[2]);
                sv += wt * value[i];
                sw += wt * weight[i];
            }
            out[std::size_t(y) * w + x] = std::clamp(sv / sw, 0.0, 1.0);
        }
    return out;
}

std::vector<float> stepImage(int w, int h, std::uint32_t seed, float noise) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, noise);
    std::vector<float> v(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * w + x] = (x < w / 2 ? 0.25f : 0.75f) + 0.1f * float(y) / float(h) + n(rng);
    return v;
}

TEST(TruncatedBilateral, MatchesTheGridReference) {
    struct Case {
        int w, h;
        float s, r;
    } cases[] = {{48, 31, 4.0f, 0.1f}, {37, 29, 3.3f, 0.07f}, {20, 13, 0.6f, 0.2f}, {1, 9, 2.0f, 0.1f}, {64, 1, 8.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " s" << c.s << " r" << c.r);
        const auto src = stepImage(c.w, c.h, 3, 0.05f);
        std::vector<float> out(src.size(), -1.0f);
        truncated_kernel_bf_gray(src.data(), out.data(), c.w, c.h, c.s, c.r);
        EXPECT_LT(kt::maxAbsDifference(out, referenceFilter(src, c.w, c.h, c.s, c.r)), 2e-5);
    }
}

TEST(TruncatedBilateral, ConstantPlanesAndStepsKeepTheirShape) {
    std::vector<float> flat(30 * 20, 0.37f), out(flat.size());
    Image_filter_truncated<float, float> filter(flat.data(), flat.data(), 4.0f, 0.1f, out.data(), 30, 20);
    EXPECT_EQ(filter.gridZ(), 5);
    filter.fast_LBF();
    for (float v : out) EXPECT_NEAR(v, 0.37f, 1e-6f);

    // A unit step with r = 0.1: each side averages only with itself.
    std::vector<float> step(40 * 10), stepOut(step.size());
    for (int i = 0; i < 400; ++i) step[std::size_t(i)] = i % 40 < 20 ? 0.0f : 1.0f;
    truncated_kernel_bf_gray(step.data(), stepOut.data(), 40, 10, 3.0f, 0.1f);
    EXPECT_EQ(stepOut, step);
}

TEST(TruncatedBilateral, OddSizesAndDegenerateSamplings) {
    // 1 × 1 returns its value clamped; values above 1 come back as 1.
    float one = 1.7f, result = -1.0f;
    truncated_kernel_bf_gray(&one, &result, 1, 1, 5.0f, 0.1f);
    EXPECT_EQ(result, 1.0f);
    one = 0.4f;
    truncated_kernel_bf_gray(&one, &result, 1, 1, 5.0f, 0.1f);
    EXPECT_FLOAT_EQ(result, 0.4f);
    // s or r of 0, negative or not a number: nothing to divide by, the source is copied.
    const auto src = kt::randomFloats(15 * 7, 4);
    for (auto [s, r] : {std::pair{0.0f, 0.1f}, {4.0f, 0.0f}, {-2.0f, 0.1f}, {NAN, 0.1f}, {3.0f, NAN}}) {
        std::vector<float> out(src.size(), -1.0f);
        truncated_kernel_bf_gray(src.data(), out.data(), 15, 7, s, r);
        EXPECT_EQ(out, src) << s << " " << r;
    }
    // A sampling finer than any grid the filter allows is refused the same way.
    std::vector<float> wide(4000, 0.5f), wideOut(4000);
    wide[7] = 0.0f;
    truncated_kernel_bf_gray(wide.data(), wideOut.data(), 4000, 1, 0.0001f, 1e-7f);
    EXPECT_EQ(wideOut, wide);
}

TEST(TruncatedBilateral, CloseToOpenCVBilateralFilter) {
    // OpenCV filters exactly with Gaussians in space and value; the grid's two
    // [1, 2, 1] passes are a Gaussian of one cell (s pixels, r value units)
    // applied to nearest-cell samples, which adds up to half a cell of position
    // and value error. On a noisy step the two agree to a few hundredths, and
    // both keep the step.
    const int w = 96, h = 64;
    const auto src = stepImage(w, h, 9, 0.03f);
    std::vector<float> ours(src.size());
    truncated_kernel_bf_gray(src.data(), ours.data(), w, h, 4.0f, 0.1f);
    cv::Mat theirs;
    cv::bilateralFilter(cv::Mat(h, w, CV_32FC1, const_cast<float*>(src.data())), theirs, 17, 0.1, 4.0,
                        cv::BORDER_REPLICATE);
    double total = 0;
    for (int i = 0; i < w * h; ++i) total += std::fabs(double(ours[std::size_t(i)]) - theirs.at<float>(i));
    std::printf("truncated-kernel bilateral against OpenCV: mean difference %.5f\n", total / (w * h));
    EXPECT_LT(total / (w * h), 0.01);
    for (int y = 0; y < h; ++y) {
        EXPECT_LT(ours[std::size_t(y) * w + w / 2 - 1], 0.45f);
        EXPECT_GT(ours[std::size_t(y) * w + w / 2], 0.55f);
    }
}

}  // namespace
