// The wavelet demosaic and its convolution helpers: boundary extensions by
// name, filters, the wavelet pair's perfect reconstruction, and the demosaic
// on flat, smooth and tiny mosaics.
#include "effects/Demosaic.h"
#include "effects/GunturkDemosaic.h"
#include "effects/SampledConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(BoundaryExtension, EveryNameAndItsValuesOutsideTheSignal) {
    const float x[] = {1.0f, 2.0f, 4.0f, 8.0f};  // n = 4
    // One row holds the aliases of an extension and its values at the indices −1, −2, 4 and 5.
    struct Row {
        std::vector<const char*> names;
        float minusOne, minusTwo, atN, atNPlusOne;
    };
    // The "h" mirrors repeat the end sample (index −1 gives x[0] = 1), the "w" mirrors turn on it
    // (index −1 gives x[1] = 2), and the "a" forms negate the mirrored value. "linear" carries on
    // the slope of the last two samples: 8 + 4 = 12, then 16.
    const Row rows[] = {
        {{"zpd", "zero"}, 0, 0, 0, 0},
        {{"sp0", "const"}, 1, 1, 8, 8},
        {{"sp1", "linear"}, 0, -1, 12, 16},
        {{"per", "periodic"}, 8, 4, 1, 2},
        {{"sym", "symh", "hsym"}, 1, 2, 8, 4},
        {{"symw", "wsym"}, 2, 4, 4, 2},
        {{"asym", "asymh", "hasym"}, -1, -2, -8, -4},
        {{"asymw", "wasym"}, -2, -4, -4, -2},
    };
    for (const Row& r : rows)
        for (const char* name : r.names) {
            // The lookup gives a plain function pointer, called with signal, stride, length and
            // index.
            const boundaryext ext = GetBoundaryExt(name);
            ASSERT_NE(nullptr, ext) << name;
            EXPECT_EQ(r.minusOne, ext(x, 1, 4, -1)) << name;
            EXPECT_EQ(r.minusTwo, ext(x, 1, 4, -2)) << name;
            EXPECT_EQ(r.atN, ext(x, 1, 4, 4)) << name;
            EXPECT_EQ(r.atNPlusOne, ext(x, 1, 4, 5)) << name;
            EXPECT_EQ(4.0f, ext(x, 1, 4, 2)) << name << " inside";
        }
    // Far outside, a mirror still lands inside the signal.
    EXPECT_EQ(2.0f, SymwExtension(x, 1, 4, 7));   // period 6
    // A negative index has to be folded upwards, as % alone keeps the sign in C++. −400 is a
    // multiple of 4 and gives x[0].
    EXPECT_EQ(1.0f, PeriodicExtension(x, 1, 4, -400));
    // The half-sample mirror has period 8: −1002 + 1008 = 6, which mirrors to 7 − 6 = 1, so x[1] =
    // 2.
    EXPECT_EQ(2.0f, SymhExtension(x, 1, 4, -1002));
    // A strided signal and a one-sample signal.
    const float strided[] = {5, 0, 6, 0, 7};
    // The length counts samples, not floats: with stride 2 the signal is 5, 6, 7.
    EXPECT_EQ(6.0f, SymwExtension(strided, 2, 3, -1));
    // With one sample the mirror's period 2(n − 1) is 0, so this length cannot go through the
    // modulo.
    EXPECT_EQ(5.0f, SymwExtension(strided, 2, 1, -3));

    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, GetBoundaryExt("mirror"));
    EXPECT_EQ("Unknown boundary extension \"mirror\".\n", testing::internal::GetCapturedStderr());
}

TEST(SampledConvolution, FiltersAndStridedConvolution) {
    filter g = GaussianFilter(1.5, 3);
    ASSERT_FALSE(IsNullFilter(g));
    // Radius 3 gives 7 taps from −3 to 3, which puts the centre in coeff[3].
    EXPECT_EQ(-3, g.delay);
    EXPECT_EQ(7, g.length);
    float sum = 0;
    for (int i = 0; i < 7; ++i) sum += g.coeff[i];
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    EXPECT_FLOAT_EQ(g.coeff[0], g.coeff[6]);
    // The ratio of a tap to the centre does not depend on the scaling to sum 1. One step out it is
    // exp(−1 / (2 × 1.5²)), about 0.80.
    EXPECT_NEAR(std::exp(-1.0 / 4.5), g.coeff[2] / g.coeff[3], 1e-6);
    FreeFilter(g);
    EXPECT_TRUE(IsNullFilter(GaussianFilter(0.0, 2)));
    EXPECT_TRUE(IsNullFilter(GaussianFilter(1.0, -1)));
    EXPECT_TRUE(IsNullFilter(filter{}));

    // A filter that is not symmetric shows convolution against correlation:
    // y[n] = x[n] − x[n − 1] with taps at 0 and 1.
    float taps[] = {1.0f, -1.0f};
    const filter difference = MakeFilter(taps, 0, 2);
    const float x[] = {1, 3, 6, 10, 15};
    float y[3];
    // Reads every second position of x and writes y densely. The results are 1 − 1 (the end
    // repeated), 6 − 3 and 15 − 10; correlation would give −2, −4 and 0 instead.
    SampledConv1D(y, 1, x, 1, difference, ConstantExtension, 5, 0, 2, 3);  // n = 0, 2, 4
    EXPECT_EQ(0.0f, y[0]);
    EXPECT_EQ(3.0f, y[1]);
    EXPECT_EQ(5.0f, y[2]);

    // A failed scratch allocation leaves the destination alone.
    float taps3[] = {0.25f, 0.5f, 0.25f};
    const filter smooth = MakeFilter(taps3, -1, 3);
    std::vector<float> plane(12, 1.0f), out(12, -1.0f);
    SetMallocBudgetForCurrentThread(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, SepConv2(out.data(), plane.data(), 4, 3, smooth, smooth));
    testing::internal::GetCapturedStderr();
    // −1 lifts the limit again. It belongs to the thread, so leaving it at 0 would also fail the
    // allocations of later tests.
    SetMallocBudgetForCurrentThread(-1);
    for (float v : out) EXPECT_EQ(-1.0f, v);
    EXPECT_EQ(1, SepConv2(out.data(), plane.data(), 4, 3, smooth, smooth));
    for (float v : out) EXPECT_FLOAT_EQ(1.0f, v);
}

// The seed fixes the plane, so a failure can be repeated with the same values.
std::vector<float> randomPlane(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> p(std::size_t(w) * std::size_t(h));
    for (float& v : p) v = u(rng);
    return p;
}

TEST(Wavelet, TheInverseRebuildsEveryPlaneSize) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {8, 8}, {17, 9}, {64, 3}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        const auto plane = randomPlane(w, h, unsigned(w * 31 + h));
        // The transform keeps its four bands at full size, so they need four times the plane's
        // floats, whatever the parity of the sides.
        std::vector<float> bands(4 * plane.size()), back(plane.size());
        ASSERT_EQ(1, WaveletTransform(bands.data(), plane.data(), w, h));
        ASSERT_EQ(1, InverseWaveletTransform(back.data(), bands.data(), w, h));
        for (std::size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(plane[i], back[i], 2e-6f) << w << "x" << h;
    }
}

// The colour of a site: 0 red, 1 green, 2 blue.
int siteColour(int x, int y, int redX, int redY) {
    if ((x + y + redX + redY) % 2) return 1;
    // With green ruled out, the column alone decides. For red at (1, 0), site (1, 0) is red, (0,
    // 1) is blue and (0, 0) was already green.
    return x % 2 == redX ? 0 : 2;
}

// planar holds the whole red plane, then green, then blue, each row by row; the demosaic's images
// have the same layout.
struct Smooth {
    int w, h;
    std::vector<float> planar;
};

// Smooth colour fields with strongly correlated channels, as in photographs.
Smooth smoothScene(int w, int h) {
    Smooth s{w, h, std::vector<float>(3 * std::size_t(w) * std::size_t(h))};
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float base = 0.5f + 0.3f * std::sin(float(x) * 0.45f) * std::cos(float(y) * 0.3f);
            const std::size_t i = std::size_t(y * w + x);
            // All three channels are straight-line functions of one base between 0.2 and 0.8, so
            // they rise and fall together. Base 0.5 gives 0.5, 0.5 and 0.35.
            s.planar[i] = 0.8f * base + 0.1f;
            s.planar[n + i] = base;
            s.planar[2 * n + i] = 0.6f * base + 0.05f;
        }
    return s;
}

double planarMse(const std::vector<float>& a, const std::vector<float>& b, int w, int h) {
    // The two-site frame is left out: both demosaics guess there.
    const std::size_t n = std::size_t(w) * std::size_t(h);
    double s = 0;
    // Counts samples over the three channels: 44 × 36 × 3 = 4752 for a 48 × 40 image. Both sides
    // must exceed 4, or the mean divides by 0.
    int count = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x, ++count) {
                const double d = double(a[std::size_t(c) * n + std::size_t(y * w + x)]) - b[std::size_t(c) * n + std::size_t(y * w + x)];
                s += d * d;
            }
    return s / count;
}

TEST(GunturkDemosaic, FlatFieldsStayAndMeasuredSamplesComeBack) {
    const int phases[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& p : phases) {
        const int w = 21, h = 14;
        const std::size_t n = std::size_t(w * h);
        std::vector<float> mosaic(n), image(3 * n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = siteColour(x, y, p[0], p[1]);
                mosaic[std::size_t(y * w + x)] = c == 0 ? 0.7f : c == 1 ? 0.4f : 0.2f;
            }
        BilinearDemosaic(image.data(), mosaic.data(), w, h, p[0], p[1]);
        // The refinement works in place on a full planar image, so the bilinear pass must come
        // first. The last argument is the number of iterations.
        ASSERT_EQ(1, GunturkDemosaic(image.data(), w, h, p[0], p[1], 4));
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(0.7f, image[i], 1e-5f);
            ASSERT_NEAR(0.4f, image[n + i], 1e-5f);
            ASSERT_NEAR(0.2f, image[2 * n + i], 1e-5f);
        }
        // Random mosaic: every measured sample is back at its site.
        mosaic = randomPlane(w, h, 5);
        BilinearDemosaic(image.data(), mosaic.data(), w, h, p[0], p[1]);
        ASSERT_EQ(1, GunturkDemosaic(image.data(), w, h, p[0], p[1], 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y * w + x);
                const int c = siteColour(x, y, p[0], p[1]);
                // Only the plane of the site's own colour is compared; the other two values there
                // are estimates.
                ASSERT_FLOAT_EQ(mosaic[i], image[std::size_t(c) * n + i]) << x << "," << y;
            }
    }
}

TEST(GunturkDemosaic, BeatsBilinearOnCorrelatedColourAndFailsCleanly) {
    const int w = 48, h = 40;
    const Smooth s = smoothScene(w, h);
    const std::size_t n = std::size_t(w * h);
    std::vector<float> mosaic(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mosaic[std::size_t(y * w + x)] = s.planar[std::size_t(siteColour(x, y, 0, 0)) * n + std::size_t(y * w + x)];
    std::vector<float> bilinear(3 * n);
    BilinearDemosaic(bilinear.data(), mosaic.data(), w, h, 0, 0);
    // A copy, because the refinement overwrites its input and the bilinear result is still needed
    // for the comparison and the failure cases.
    std::vector<float> refined = bilinear;
    ASSERT_EQ(1, GunturkDemosaic(refined.data(), w, h, 0, 0, 8));
    const double before = planarMse(bilinear, s.planar, w, h), after = planarMse(refined, s.planar, w, h);
    EXPECT_LT(after, before * 0.5) << before << " → " << after;

    // Tiny images and no iterations run; scratch failing leaves the image untouched.
    for (const int size : {1, 2, 3}) {
        std::vector<float> tiny(3 * std::size_t(size * size), 0.5f);
        // At size 1 the red column 1 lies outside the image, so no red or blue site exists. The
        // iteration count of −2 acts as none.
        EXPECT_EQ(1, GunturkDemosaic(tiny.data(), size, size, 1, 0, -2)) << size;
        for (float v : tiny) EXPECT_NEAR(0.5f, v, 1e-6f);
    }
    std::vector<float> untouched = bilinear;
    // Each budget runs out before the scratch memory is complete. The image must stay as it was in
    // each case, so it may be written only after the last allocation has succeeded.
    for (const long budget : {0L, 3L, 8L}) {
        SetMallocBudgetForCurrentThread(budget);
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, GunturkDemosaic(untouched.data(), w, h, 0, 0, 2)) << budget;
        const std::string err = testing::internal::GetCapturedStderr();
        SetMallocBudgetForCurrentThread(-1);
        EXPECT_NE(std::string::npos, err.find("Memory allocation of")) << budget;
        // The same vector goes through all rounds, so damage from one budget would also show in
        // the next.
        EXPECT_EQ(bilinear, untouched) << budget;
    }
}

TEST(AllocationHelpers, ReallocFailureFreesTheBlockAndClockAdvances) {
    void* block = MallocWithErrorMessage(16);
    ASSERT_NE(nullptr, block);
    block = ReallocWithErrorMessage(block, 64);
    ASSERT_NE(nullptr, block);
    static_cast<char*>(block)[63] = 1;
    SetMallocBudgetForCurrentThread(0);
    testing::internal::CaptureStderr();
    // Plain realloc keeps the old block when it fails; this helper frees it, so the caller must
    // not use or free block afterwards.
    EXPECT_EQ(nullptr, ReallocWithErrorMessage(block, 128));  // the block is freed (leak checkers would see it)
    EXPECT_EQ("Memory reallocation of 128 bytes failed.\n", testing::internal::GetCapturedStderr());
    SetMallocBudgetForCurrentThread(-1);
    const unsigned long start = Clock();
    EXPECT_GT(start, 1000000000000ul);  // after 2001 in milliseconds
    // Two calls can fall within the same millisecond, so equal values have to pass.
    EXPECT_GE(Clock(), start);
}

}  // namespace
