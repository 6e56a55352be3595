/*
 * Checks the unsharp mask, smart contrast, clarity and detail enhancement kernels against slow
 * references in plain double or integer arithmetic. Images hold four interleaved floats per pixel,
 * with alpha at index 0 and colour at 1 to 3. A test runs the kernel, rebuilds the expected image
 * and bounds the largest difference: zero where the arithmetic must agree bit for bit, a small
 * tolerance where float rounding may differ. Detail enhancement keeps smoothed planes from one
 * call to the next, so the order of calls in its reuse test matters.
 */
#include "kernels/ContrastFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "KernelTestImages.h"
#include "kernels/BilateralGrid.h"
#include "kernels/Blur.h"
#include "platform/ImageConversion.h"

namespace {

double luma(const double* p) { return 0.299 * p[1] + 0.587 * p[2] + 0.114 * p[3]; }

TEST(UnsharpMask, MatchesTheBoxReference) {
    const int w = 23, h = 17;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 51, -0.1f, 1.1f);
    for (int size : {0, 1, 2, 5, 8, 60})
        for (float amount : {0.0f, 0.7f, 2.5f}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " amount " << amount);
            std::vector<float> out(src.size());
            ZRFX_UnsharpMaskF(out.data(), src.data(), w, h, size, amount);
            // Even sizes go up to the next odd one so that the window has a centre: 0 gives 1, 2
            // gives 3. Size 60 gives radius 30, which reaches past the 23 by 17 image from each
            // pixel.
            const int side = std::max(1, size % 2 ? size : size + 1);
            const auto mean = kt::boxMean(kt::toDouble(src), w, h, 4, side / 2);
            std::vector<double> expected(src.size());
            for (std::size_t i = 0; i < src.size(); ++i) {
                const double s = src[i];
                expected[i] = std::clamp(i % 4 == 0 ? s : s + (s - mean[i]) * amount, 0.0, 1.0);
            }
            EXPECT_LT(kt::maxAbsDifference(out, expected), 1e-5);
            if (amount == 0.0f) {
                EXPECT_EQ(kt::maxAbsDifference(out, expected), 0.0);
            }
        }
}

TEST(UnsharpMask, EightBitVariantSharpensAgainstTheQuantisedBox) {
    const int w = 19, h = 11;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 52);
    std::vector<float> out(src.size()), box(src.size());
    ZRFX_UnsharpMaskF_2(out.data(), src.data(), w, h, 4, 1.5f);
    ZRFX_BoxBlur_ARGBFFFF(box.data(), src.data(), w, h, 4);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Computed in float and compared for equality, so the order of operations matters:
        // regrouping the terms can change the last bit. Alpha must come through unchanged.
        const float expected = i % 4 == 0 ? src[i] : std::clamp(src[i] + (src[i] - box[i]) * 1.5f, 0.0f, 1.0f);
        ASSERT_EQ(out[i], expected) << i;
    }
}

// The soft-light contrast of one image in double, guided filter included.
std::vector<double> referenceSmartContrast(const std::vector<float>& src, int w, int h, double amount, double rf) {
    const std::size_t n = std::size_t(w) * h;
    std::vector<double> W(n * 4);
    double m = 0;
    for (std::size_t i = 0; i < n * 4; ++i) {
        // A negative amount works on inverted colours, which are inverted back after the blend.
        // Alpha stays as it is.
        W[i] = i % 4 == 0 ? src[i] : amount < 0 ? 1.0 - src[i] : src[i];
        // Starting from 0, m moves only for negative colours; subtracting it lifts the working
        // values to 0 or more.
        if (i % 4) m = std::min(m, W[i]);
    }
    std::vector<double> G(n);
    for (std::size_t p = 0; p < n; ++p) G[p] = 0.299 * (W[p * 4 + 1] - m) + 0.587 * (W[p * 4 + 2] - m) + 0.114 * (W[p * 4 + 3] - m);
    // The grey image guides its own smoothing. The window argument is cut to an integer: at width
    // 40 it is 0 for rf 1 (from 0.9) and 7 for rf 8 (from 7.2).
    const auto S = kt::referenceGuided(G, G, w, h, 1, int(float(w) * 23.04f * float(rf) / 1024.0f), 0.39999998);
    std::vector<double> out(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        double d[4], o[4];
        for (int ch = 1; ch < 4; ++ch) {
            double c = W[p * 4 + ch] - m;
            if (G[p] > 1e-38 && S[p] > 1e-38) {
                const double x = c * S[p] / G[p];
                // The two branches meet at c = 0.5. With c = 0.25, S equal to G and amount 0.5, x
                // is 0.25, y is 0.125 and c becomes 0.1875.
                const double y = c < 0.5 ? 2 * c * x : 1 - 2 * (1 - c) * (1 - x);
                c += (y - c) * amount;
            }
            const double v = std::clamp(c + m, 0.0, 1.0);
            d[ch] = amount < 0 ? 1 - v : v;
            o[ch] = amount < 0 ? 1 - W[p * 4 + ch] : W[p * 4 + ch];
        }
        auto guard = [](double L) { return L < 0 ? 0.001 : L + 0.001; };
        // Only the change in luma is carried over: the original colours are scaled by one common
        // ratio, which keeps their proportions. The 0.001 in guard keeps the divisor above zero
        // for black.
        const double ratio = guard(luma(d)) / guard(luma(o));
        // The test prefills its output with the same value, so alpha matches only if the kernel
        // leaves it alone.
        out[p * 4] = -5;  // not written
        for (int ch = 1; ch < 4; ++ch) out[p * 4 + ch] = o[ch] * ratio;
    }
    return out;
}

TEST(SmartContrast, MatchesTheDoubleReference) {
    const int w = 40, h = 26;
    // Away from black, so the base-to-grey ratio does not magnify float rounding.
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 53, 0.1f, 0.9f);
    for (float amount : {0.0f, 0.5f, 1.0f, -0.6f})
        for (float rf : {1.0f, 8.0f}) {
            SCOPED_TRACE(::testing::Message() << "amount " << amount << " rf " << rf);
            std::vector<float> out(src.size(), -5.0f);
            ZRFX_SmartContrast(src.data(), out.data(), w, h, amount, rf);
            EXPECT_LT(kt::maxAbsDifference(out, referenceSmartContrast(src, w, h, amount, rf)), 1e-4);
            if (amount == 0.0f) {
                for (std::size_t i = 0; i < src.size(); ++i) EXPECT_NEAR(out[i], i % 4 == 0 ? -5.0f : src[i], 1e-6f) << i;
            }
        }
    // Values that are not numbers do not spread into their neighbours.
    auto broken = src;
    // This is the green sample of pixel 50. The loop below checks that pixel too, so its own
    // output must also be finite.
    broken[4 * 50 + 2] = NAN;
    std::vector<float> out(src.size());
    ZRFX_SmartContrast(broken.data(), out.data(), w, h, 0.8f, 4.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % 4) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
        }
    }
}

// Clarity in plain integer steps, box means by direct sums (halves rounded up).
std::vector<float> referenceClarity(const std::vector<float>& src, int w, int h, float amount) {
    const std::size_t n = std::size_t(w) * h;
    std::vector<std::uint8_t> bytes(n * 4);
    EXPECT_TRUE(vx::convertPlanarFtoPlanar8(src.data(), bytes.data(), w * 4, h).ok());
    const std::vector<int> b(bytes.begin(), bytes.end());
    auto box = [&](const std::vector<int>& in, int k) {
        std::vector<int> out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    long long s = 0;
                    // k must be odd: 5 runs from -2 to 2, which is k samples, while 4 would also
                    // sum five per axis but divide by 16.
                    for (int dy = -k / 2; dy <= k / 2; ++dy)
                        for (int dx = -k / 2; dx <= k / 2; ++dx)
                            s += in[(std::size_t(kt::clampIndex(y + dy, h)) * w + kt::clampIndex(x + dx, w)) * 4 + c];
                    const long long area = (long long)k * k;
                    out[(std::size_t(y) * w + x) * 4 + c] = int((s + area / 2) / area);
                }
        return out;
    };
    auto odd = [](int k) { return k % 2 ? k : k + 1; };
    const float s = float(w) / 1024.0f;
    const auto c8 = box(b, odd(int(s * 50.0f)));
    auto l = [](const int* p) { return int(0.299f * float(p[1]) + 0.587f * float(p[2]) + 0.114f * float(p[3])); };
    std::vector<int> mask(n * 4, 0), d(n);
    for (std::size_t p = 0; p < n; ++p) {
        // 128 stands for no difference from the surroundings. Both lumas are truncated before
        // subtracting; subtracting first could give another integer.
        const int v = l(&b[p * 4]) - l(&c8[p * 4]) + 128;
        // The flag marks pixels whose luma differs from the surrounding mean by -68 to 67, leaving
        // out stronger edges. Only channel 0 carries it, and only that channel of the blurred mask
        // is read.
        mask[p * 4] = v >= 60 && v < 196 ? 255 : 0;
        d[p] = std::clamp(v, 0, 255);
    }
    const auto m8 = box(mask, odd(int(s * 20.0f)));
    std::vector<float> out(n * 4);
    for (std::size_t p = 0; p < n; ++p) {
        const int o = std::clamp(int(float(m8[p * 4]) * amount), 0, 255);
        out[p * 4] = 1.0f;
        for (int c = 1; c < 4; ++c) {
            const int v = b[p * 4 + c], hh = d[p];
            // Integer division truncates at each step, so the steps cannot be merged. For v = 50
            // and hh = 200 the lower branch gives 20000 / 255 = 78, and o = 255 then writes 78 in
            // full.
            const int t = std::clamp(v > 126 ? 255 - 2 * (255 - v) * (255 - hh) / 255 : 2 * v * hh / 255, 0, 255);
            out[p * 4 + c] = float((v * (255 - o) + t * o) / 255) / 255.0f;
        }
    }
    return out;
}

TEST(Clarity, MatchesTheEightBitReference) {
    // 300 wide: boxes of 15 and 5; 40 wide: 3 and (0 raised to) 1.
    for (auto [w, h] : {std::pair{300, 70}, {40, 9}, {1, 1}})
        for (float amount : {0.3f, 1.0f, 2.0f}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " amount " << amount);
            const auto src = kt::randomFloats(std::size_t(w) * h * 4, 54);
            std::vector<float> out(src.size());
            ZRFX_ClarityF(out.data(), src.data(), w, h, amount);
            EXPECT_EQ(kt::maxAbsDifference(out, referenceClarity(src, w, h, amount)), 0.0);
        }
}

TEST(Clarity, FlatImageBlendsWithTheFullMidBandWeight) {
    const int w = 30, h = 8;
    std::vector<float> flat(std::size_t(w) * h * 4, 100.0f / 255.0f), out(flat.size());
    ZRFX_ClarityF(out.data(), flat.data(), w, h, 0.5f);
    // d = 128, flag 255, o = 127; t = 2·100·128/255 = 100; (100·128 + 100·127)/255 = 100.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], i % 4 ? 100.0f / 255.0f : 1.0f);
    std::vector<float> bright(std::size_t(w) * h * 4, 200.0f / 255.0f);
    ZRFX_ClarityF(out.data(), bright.data(), w, h, 1.0f);
    // o = 255: t = 255 − 2·55·127/255 = 201 replaces v.
    EXPECT_FLOAT_EQ(out[1], 201.0f / 255.0f);
}

// Gain, limit and damping for three bands of detail. The limit is a fraction of the band's largest
// difference, not an absolute value. The last two fields scale the smoothing of levels 1 to 3.
struct DetailSettings {
    float fineGain = 0.4f, fineLimit = 0.2f, fineDamping = 0.5f, mediumGain = 0.3f, mediumLimit = 0.1f,
          mediumDamping = 0.7f, coarseGain = 0.2f, coarseLimit = 0.05f, coarseDamping = 0.2f, spatial = 1.5f,
          range = 1.0f;
};

void runDetail(std::vector<float>& out, const std::vector<float>& src, int w, int h, bool recompute,
               const DetailSettings& s) {
    ZRFX_DetailEnhancement(out.data(), src.data(), w, h, recompute, s.fineGain, s.fineLimit, s.fineDamping,
                           s.mediumGain, s.mediumLimit, s.mediumDamping, s.coarseGain, s.coarseLimit, s.coarseDamping,
                           s.spatial, s.range);
}

TEST(DetailEnhancement, RebuildsLumaFromTheDetailStack) {
    const int w = 33, h = 21;
    const auto src = kt::randomFloats(std::size_t(w) * h * 4, 55);
    const DetailSettings s;
    std::vector<float> out(src.size());
    runDetail(out, src, w, h, true, s);

    std::vector<std::uint8_t> bytes(src.size());
    ASSERT_TRUE(vx::convertPlanarFtoPlanar8(src.data(), bytes.data(), w * 4, h).ok());
    // The split hands back its planes through these pointers; the test owns them and releases them
    // with std::free.
    float* D[4] = {nullptr, nullptr, nullptr, nullptr};
    const float spatial[4] = {1, 2 * s.spatial, 3 * s.spatial, 8 * s.spatial};
    const float range[4] = {1, 0.1f * s.range, 0.1f * s.range, 0.1f * s.range};
    split_color_image_to_gray_details(bytes.data(), D, spatial, range, 4, w, h, 0);
    // Largest difference per band, started below any absolute value. The fine band takes its
    // maximum from D[0], while the difference it is compared with further down starts from Y.
    double M[3] = {-1, -1, -1};
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 3; ++k) M[k] = std::max(M[k], std::fabs(double(D[k][i]) - D[k + 1][i]));
    // Small differences are damped, large ones kept: with limit 0.2, damping 0.5 and largest 0.5,
    // u = 0.05 becomes 0.025 while 0.2 stays. If largest is 0 the quotient is NaN or infinite, the
    // comparison fails and u comes back unchanged.
    auto damp = [](double u, double limit, double damping, double largest) {
        return limit > std::fabs(u) / largest ? u * damping : u;
    };
    std::vector<double> expected(src.size());
    for (int i = 0; i < w * h; ++i) {
        const double R = bytes[std::size_t(i) * 4 + 1] / 255.0, G = bytes[std::size_t(i) * 4 + 2] / 255.0,
                     B = bytes[std::size_t(i) * 4 + 3] / 255.0;
        const double Y = 0.299 * R + 0.587 * G + 0.114 * B;
        const double u = damp(Y - D[1][i], s.fineLimit, s.fineDamping, M[0]);
        const double v = damp(D[1][i] - D[2][i], s.mediumLimit, s.mediumDamping, M[1]);
        const double c = damp(D[2][i] - D[3][i], s.coarseLimit, s.coarseDamping, M[2]);
        // The coarsest plane is the base, and the weighted bands are added four times over: a fine
        // difference of 0.05 alone adds 4 * 0.05 * 0.4 = 0.08.
        const double Yn = std::clamp(D[3][i] + 4 * (v * s.mediumGain + u * s.fineGain + c * s.coarseGain), 0.0, 1.0);
        const double Cr = 0.5 * R - 0.4187 * G - 0.0813 * B, Cb = -0.1687 * R - 0.3313 * G + 0.5 * B;
        const double rgb[3] = {Yn + 1.402 * Cr, Yn - 0.34414 * Cb - 0.71414 * Cr, Yn + 1.772 * Cb};
        expected[std::size_t(i) * 4] = 1.0;
        for (int k = 0; k < 3; ++k) expected[std::size_t(i) * 4 + 1 + k] = std::clamp(std::trunc(rgb[k] * 255), 0.0, 255.0) / 255;
    }
    for (float* level : D) std::free(level);
    // One byte step where a float product lands within rounding of a whole byte.
    EXPECT_LE(kt::maxAbsDifference(out, expected), 1.0 / 255 + 1e-6);
    // Keeps the one-byte allowance for rare samples: of 2772 values at most 26 may be off by more
    // than 1e-6.
    int off = 0;
    for (std::size_t i = 0; i < out.size(); ++i) off += std::fabs(out[i] - expected[i]) > 1e-6;
    EXPECT_LT(off, int(out.size()) / 100);
}

TEST(DetailEnhancement, KeptStackIsReusedOnlyWhereItFits) {
    const DetailSettings s;
    const auto a = kt::randomFloats(20 * 10 * 4, 56), b = kt::randomFloats(20 * 10 * 4, 57);
    std::vector<float> first(a.size()), reused(a.size()), fresh(a.size());
    // Leaves the planes of image a behind for the next call, so the order of these three runs must
    // stay.
    runDetail(first, a, 20, 10, true, s);
    // Without recompute the planes of image a drive image b's luma.
    runDetail(reused, b, 20, 10, false, s);
    runDetail(fresh, b, 20, 10, true, s);
    EXPECT_NE(reused, fresh);
    // Another size cannot reuse them: the stack is made anew.
    std::vector<float> small(12 * 7 * 4), smallFresh(small.size());
    const auto c = kt::randomFloats(small.size(), 58);
    // The kept planes are 20 by 10 at this point, so passing false must give the same image as
    // passing true below.
    runDetail(small, c, 12, 7, false, s);
    runDetail(smallFresh, c, 12, 7, true, s);
    EXPECT_EQ(small, smallFresh);
    // A flat image has no differences to compare against: nothing is damped and nothing is NaN.
    std::vector<float> flat(16 * 9 * 4, 0.4f), flatOut(flat.size());
    runDetail(flatOut, flat, 16, 9, true, s);
    for (float v : flatOut) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
