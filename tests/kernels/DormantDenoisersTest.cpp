// The sliding-DCT, total-variation and streamline denoisers: invariants every
// one of them must keep (flat stays flat, noise goes down, output bounded,
// tiny and odd sizes), then each one's own edge cases.

#include "kernels/SlidingDctDenoise.h"
#include "kernels/StreamlineDenoise.h"
#include "kernels/TotalVariationDenoise.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Denoiser = std::function<void(const float*, float*, int, int)>;

// One row of the shared table: name labels failures, and run hides the kernel's own strength
// parameters behind a common call of source, destination, width and height.
struct Case {
    const char* name;
    Denoiser run;
};

// tv_denoiseGray on each colour plane in turn, so the plane form meets the same table.
void tvGrayOnPlanes(const float* src, float* dst, int w, int h, float amount, float k) {
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<float> plane(n), out(n);
    // Starts at 1 so that alpha in dst is never touched, as the flat-image test requires of every
    // entry.
    for (std::size_t c = 1; c < 4; ++c) {
        for (std::size_t i = 0; i < n; ++i) plane[i] = src[4 * i + c];
        tv_denoiseGray(plane.data(), out.data(), w, h, amount, k);
        for (std::size_t i = 0; i < n; ++i) dst[4 * i + c] = out[i];
    }
}

// Three tests loop over this list. A new entry has to leave alpha alone, bring the noise error
// below 60 percent at the strength bound here, and give the same bits for one thread as for many.
std::vector<Case> denoisers() {
    return {
        {"fdct_denoise", [](const float* s, float* d, int w, int h) { fdct_denoise(s, d, w, h, 0.15f); }},
        {"tv_denoise", [](const float* s, float* d, int w, int h) { tv_denoise(s, d, w, h, 2.0f, 0.2f); }},
        {"tv_denoiseGray", [](const float* s, float* d, int w, int h) { tvGrayOnPlanes(s, d, w, h, 2.0f, 0.2f); }},
        {"denoiseF", [](const float* s, float* d, int w, int h) { denoiseF(s, d, w, h, 0.5f, 0.05f); }},
    };
}

// A ramp with a vertical step at a third of the width, and noise of deviation
// sigma (uniform, fixed seed). Alpha is 0.5.
std::vector<float> scene(int w, int h, float sigma, std::uint32_t seed = 3) {
    std::vector<float> p(std::size_t(w) * std::size_t(h) * 4);
    std::uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = p.data() + 4 * (std::size_t(y) * std::size_t(w) + std::size_t(x));
            px[0] = 0.5f;
            const float base = (x < w / 3 ? 0.2f : 0.7f) + 0.1f * float(y) / float(h);
            for (int c = 1; c < 4; ++c) {
                // Unsigned arithmetic wraps by definition, so the sequence depends on the seed
                // alone and clean and noisy scenes differ only by the noise term.
                state = state * 1664525u + 1013904223u;
                // A uniform value of width 1 has deviation 1 / sqrt(12), so the factor 3.4641
                // brings it to sigma: 0.06 spreads the noise over about ±0.104. The channels sit
                // 0.04 apart, so swapped channels add to the error.
                px[c] = base + 0.04f * float(c - 2) + sigma * 3.4641f * (float(state >> 8) / float(1u << 24) - 0.5f);
            }
        }
    return p;
}

double mse(const std::vector<float>& a, const std::vector<float>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4) s += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return s / double(a.size() * 3 / 4);
}

std::vector<float> flat(int w, int h, float v) {
    std::vector<float> p(std::size_t(w) * std::size_t(h) * 4, v);
    // Alpha differs from the colour value, so a kernel that mixes it into the colours no longer
    // returns a flat image.
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = 0.25f;
    return p;
}

TEST(DormantDenoisers, FlatImagesStayFlatAtEverySize) {
    // A single pixel, row or column lacks neighbours on two or more sides, so the result there
    // rests on border handling.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {7, 5}, {13, 11}, {40, 33}};
    for (const Case& c : denoisers())
        for (const auto& s : sizes) {
            const int w = s[0], h = s[1];
            const auto in = flat(w, h, 0.6f);
            std::vector<float> out(in.size(), -1.0f);
            testing::internal::CaptureStdout();
            c.run(in.data(), out.data(), w, h);
            // The capture ends before the assertions because a failed ASSERT leaves the function
            // at once, and googletest allows only one open capture of stdout.
            testing::internal::GetCapturedStdout();
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (i % 4 == 0) {
                    ASSERT_EQ(-1.0f, out[i]) << c.name << " wrote alpha at " << w << "x" << h;
                    continue;
                }
                ASSERT_NEAR(0.6f, out[i], 1e-5f) << c.name << " " << w << "x" << h << " at " << i;
            }
        }
}

TEST(DormantDenoisers, NoiseGoesDownAndTheStepStays) {
    const int w = 64, h = 48;
    const auto clean = scene(w, h, 0.0f), noisy = scene(w, h, 0.06f);
    for (const Case& c : denoisers()) {
        std::vector<float> out(noisy.size(), 0.5f);
        testing::internal::CaptureStdout();
        c.run(noisy.data(), out.data(), w, h);
        testing::internal::GetCapturedStdout();
        const double before = mse(noisy, clean), after = mse(out, clean);
        // Noise of deviation 0.06 starts at an error near 0.06 squared, 0.0036, so the result must
        // fall below about 0.0022.
        EXPECT_LT(after, before * 0.6) << c.name << ": mean squared error " << before << " → " << after;
        // The step of 0.5 between columns w/3 − 3 and w/3 + 3 keeps most of its height.
        double left = 0, right = 0;
        // Averaging over the rows keeps leftover noise from deciding the outcome. With w = 64 the
        // columns compared are 18 and 24, in green.
        for (int y = 0; y < h; ++y) {
            left += out[4 * std::size_t(y * w + w / 3 - 3) + 2];
            right += out[4 * std::size_t(y * w + w / 3 + 3) + 2];
        }
        EXPECT_GT((right - left) / h, 0.4) << c.name;
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(DormantDenoisers, ResultsDoNotDependOnTheNumberOfThreads) {
    const int w = 37, h = 29;
    const auto noisy = scene(w, h, 0.05f);
    for (const Case& c : denoisers()) {
        std::vector<float> one(noisy.size()), many(noisy.size());
        testing::internal::CaptureStdout();
        {
            // The limit holds only while this object lives; the closing brace lifts it before the
            // second run.
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            c.run(noisy.data(), one.data(), w, h);
        }
        c.run(noisy.data(), many.data(), w, h);
        testing::internal::GetCapturedStdout();
        // Float sums depend on the order of addition, so exact equality means the split between
        // threads must not decide that order.
        EXPECT_EQ(one, many) << c.name;
    }
}

TEST(SlidingDctDenoise, ThresholdZeroKeepsTheSourceAndAHugeOneClearsIt) {
    const int w = 19, h = 11;
    auto in = scene(w, h, 0.05f);
    std::vector<float> out(in.size(), 0.0f);
    // A threshold of 0 removes nothing, so the output is the transform's round trip and equals the
    // source up to rounding.
    fdct_denoise(in.data(), out.data(), w, h, 0.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (i % 4) {
            ASSERT_NEAR(in[i], out[i], 1e-5f) << i;
        }
    fdct_denoise(in.data(), out.data(), w, h, 1e9f);
    // Exactly 0 means the mean is thresholded like the rest; if it were kept, the local average
    // would remain.
    for (std::size_t i = 0; i < in.size(); ++i)
        if (i % 4) {
            ASSERT_EQ(0.0f, out[i]) << i;
        }
    // In place gives the same as into another buffer.
    std::vector<float> apart(in.size()), inPlace = in;
    fdct_denoise(in.data(), apart.data(), w, h, 0.1f);
    // Equality below shows that no sample already overwritten is read back as source.
    fdct_denoise(inPlace.data(), inPlace.data(), w, h, 0.1f);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (i % 4) {
            ASSERT_EQ(apart[i], inPlace[i]);
        }
}

int countLines(const std::string& text, const std::string& line) {
    int n = 0;
    // Matches anywhere in the text, not only whole lines, so a prefix such as "=== Iteration #"
    // counts each iteration.
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(TotalVariationDenoise, IterationCountsFollowTheFactorAndStayBounded) {
    const int w = 6, h = 5;
    const auto in = scene(w, h, 0.05f);
    struct Row {
        float k;
        int iterations;  // outer iterations printed
    };
    // The counts fit N = trunc(50 * k) with the outer loop running from 0 to N: 0.1 gives N = 5
    // and six iterations, 0 still gives one. NaN gives none, and a huge factor stops at the
    // maximum.
    const Row rows[] = {
        {0.0f, 1},
        {0.1f, 6},
        {-0.01f, 1},  // trunc(−0.5) is 0
        {-0.05f, 0},  // N = −2: no iteration, the source comes back
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, kTotalVariationMaxIterations},
    };
    for (const Row& r : rows) {
        std::vector<float> out(in.size(), 0.0f);
        testing::internal::CaptureStdout();
        tv_denoise(in.data(), out.data(), w, h, 3.0f, r.k);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.iterations, countLines(printed, "=== Iteration #")) << r.k;
        // The heading appears once per iteration, not once per colour channel.
        EXPECT_EQ(r.iterations > 0 ? 1 : 0, countLines(printed, "=== Iteration #0 ===\n")) << r.k;
        // The size line comes first and, like the writing message, is printed even when no
        // iteration runs.
        EXPECT_EQ(0u, printed.find("[tv_denoise] 6x5 amount:3.000000\n")) << printed.substr(0, 40);
        EXPECT_NE(std::string::npos, printed.find("Writing Picture ...\n"));
        if (r.iterations == 0)
            for (std::size_t i = 0; i < in.size(); ++i)
                if (i % 4) {
                    ASSERT_EQ(in[i], out[i]) << r.k;
                }
    }
}

TEST(TotalVariationDenoise, NoAmountKeepsTheSourceAndChannelsMatchThePlaneForm) {
    const int w = 15, h = 9;
    const auto in = scene(w, h, 0.08f);
    testing::internal::CaptureStdout();
    // Zero, negative and infinite amounts return the source bit for bit, although k = 0.1 alone
    // would allow six iterations.
    for (const float amount : {0.0f, -4.0f, std::numeric_limits<float>::infinity()}) {
        std::vector<float> out(in.size());
        tv_denoise(in.data(), out.data(), w, h, amount, 0.1f);
        for (std::size_t i = 0; i < in.size(); ++i)
            if (i % 4) {
                ASSERT_EQ(in[i], out[i]) << amount;
            }
    }
    std::vector<float> out(in.size());
    tv_denoise(in.data(), out.data(), w, h, 5.0f, 0.1f);
    const std::size_t n = std::size_t(w * h);
    std::vector<float> green(n), smoothed(n);
    for (std::size_t i = 0; i < n; ++i) green[i] = in[4 * i + 2];
    tv_denoiseGray(green.data(), smoothed.data(), w, h, 5.0f, 0.1f);
    testing::internal::GetCapturedStdout();
    // An exact match shows that green is smoothed without influence from the other channels.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(smoothed[i], out[4 * i + 2]) << i;
    // Values above 1 are not capped by the total-variation forms.
    auto bright = flat(4, 4, 1.5f);
    std::vector<float> result(bright.size());
    testing::internal::CaptureStdout();
    tv_denoise(bright.data(), result.data(), 4, 4, 5.0f, 0.1f);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(1.5f, result[1], 1e-5f);
}

TEST(StreamlineDenoise, StepsCapsAndChannels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        float value;  // of the flat source
        float length;
        float expected;
    };
    // With at least one step the flat value comes back, capped at 1. With none the result is 1 and
    // not the source, which is what a length of -1 or NaN leads to.
    const Row rows[] = {
        {"a flat image at most 1 comes back", 0.4f, 0.0f, 0.4f},  // length 0: one step each way
        {"values above 1 are capped", 1.7f, 0.3f, 1.0f},
        {"no steps give 1", 0.4f, -1.0f, 1.0f},
        {"a length that is not a number gives no steps", 0.4f, nan, 1.0f},
        {"a huge length is bounded", 0.4f, 1e30f, 0.4f},
    };
    for (const Row& r : rows) {
        const auto in = flat(5, 4, r.value);
        std::vector<float> out(in.size(), -2.0f);
        denoiseF(in.data(), out.data(), 5, 4, r.length, 0.1f);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(i % 4 ? r.expected : -2.0f, out[i], 1e-5f) << r.what << " at " << i;
    }
    // One channel alone, in place; an index outside 1–3 writes nothing.
    auto in = scene(12, 10, 0.05f);
    const auto before = in;
    // Only the first of these three calls may write: 2 is green, 0 is alpha and 4 lies past the
    // pixel. The loop below compares the samples outside green exactly.
    denoiseFCh(in.data(), in.data(), 12, 10, 2, 0.5f, 0.05f, 0.0f);
    denoiseFCh(in.data(), in.data(), 12, 10, 4, 0.5f, 0.05f, 0.0f);
    denoiseFCh(in.data(), in.data(), 12, 10, 0, 0.5f, 0.05f, 0.0f);
    bool greenChanged = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 4 == 2) greenChanged |= in[i] != before[i];
        else ASSERT_EQ(before[i], in[i]) << i;
    }
    EXPECT_TRUE(greenChanged);
}

}  // namespace
