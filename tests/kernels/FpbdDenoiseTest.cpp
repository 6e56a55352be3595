/*
 * Checks the patch-based denoiser through its three entries, fpbd_denoise for ARGB,
 * fpbd_denoise_color_only and fpbd_denoise_gray, and the two weight functions behind them. The
 * helpers build seeded noisy pictures, wrap the calls and recompute the grey result slowly in
 * double as an independent expectation. The tests then cover the choice of pyramid levels, the
 * alpha samples, progress totals, thin images, thread counts and failed allocations. Some of them
 * change process-wide state (captured standard output, progress counters, the log sink, the
 * allocation switch), so they set it up before their calls and put it back after.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernels/FpbdDenoise.h"
#include "platform/Log.h"
#include "platform/ProgressCounters.h"

namespace {

// A picture of flat patches with edges, under Gaussian noise of the given deviation.
std::vector<float> noisyImage(int width, int height, int channels, unsigned seed, float deviation = 0.05f) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, deviation);
    std::vector<float> image(static_cast<std::size_t>(width) * height * channels);
    // The level of a patch is 0.1, 0.4 or 0.7. Patches are 29 × 19 samples and each channel is one
    // step ahead of the last, so x = 30, y = 0 gives 0.4, 0.7 and 0.1 in channels 0, 1 and 2. The
    // noise is not clamped, so samples may fall below 0 or above 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    ((x / 29 + y / 19 + c) % 3) * 0.3f + 0.1f + noise(generator);
    return image;
}

// ARGB with the given alpha from a three-channel picture.
std::vector<float> argbImage(int width, int height, unsigned seed, float alpha = 1.0f, float deviation = 0.05f) {
    const std::vector<float> rgb = noisyImage(width, height, 3, seed, deviation);
    std::vector<float> argb(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
        argb[4 * p] = alpha;
        for (int c = 0; c < 3; ++c) argb[4 * p + 1 + c] = rgb[3 * p + c];
    }
    return argb;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The live call of the colour-noise effect with its fixed arguments.
void colourOnly(const std::vector<float>& source, std::vector<float>& destination, int width, int height,
                float amount, float smooth = 0.0f) {
    fpbd_denoise_color_only(source.data(), source.data(), destination.data(), width, height, 0.75f, smooth, 0.0f,
                            0.01f, 0.28f, amount, 0.3f);
}

// The grey entry with its line on standard output swallowed, unless other threads may print too.
std::vector<float> grayDenoised(const std::vector<float>& plane, int width, int height, float scale, float amount,
                                bool swallowLine = true) {
    std::vector<float> out(plane.size(), -1.0f);
    // GoogleTest allows one capture of standard output at a time in the process, so calls from
    // several threads must pass false.
    if (swallowLine) testing::internal::CaptureStdout();
    fpbd_denoise_gray(plane.data(), plane.data(), out.data(), width, height, scale, 0.0f, amount);
    if (swallowLine) testing::internal::GetCapturedStdout();
    return out;
}

// The plane denoising as first described: every pixel scatters its chosen patch
// into an accumulator, in double. Slow, for small planes.
std::vector<float> scatteredDenoise(const std::vector<float>& plane, int W, int H, float scale, float sigma) {
    struct Plane {
        int w, h;
        std::vector<float> v;
        // Coordinates past the border read the nearest border sample: at full size, a patch at x =
        // 0 sees column 0 nine times in each row (dx = -8 to 0).
        float at(int x, int y) const { return v[std::size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; }
    };
    std::vector<Plane> pyramid{{W, H, plane}};
    // The ratio is cut to whole hundredths: 0.755 becomes 0.75. It must not exceed 1 here, or some
    // reduced samples would receive no input and be divided by a count of 0.
    const float ratio = float(int(scale * 100.0f)) / 100.0f;
    float fw = float(W), fh = float(H);
    int pw = W, ph = H;
    for (int i = 0; i < 8; ++i) {
        // Sizes come from the running unrounded product, not from the last truncated size. For 97
        // × 75 at 0.75 the levels are 72 × 56 and 54 × 42; the next would be 40 × 31, and a side
        // under 32 ends the pyramid.
        fw *= ratio, fh *= ratio;
        const int nw = int(fw), nh = int(fh);
        // A step that leaves the size as it was adds no level; at ratio 1 all eight steps end
        // here.
        if (nw == pw && nh == ph) continue;
        if (nw < 32 || nh < 32) break;
        Plane reduced{nw, nh, std::vector<float>(std::size_t(nw) * nh, 0.0f)};
        std::vector<int> count(reduced.v.size(), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Each level averages the full plane, not the level before it. Going from 97 to 72
                // columns, x = 0 and 1 both land in column 0 and x = 2 in column 1.
                const std::size_t t = std::size_t(y * nh / H) * nw + x * nw / W;
                reduced.v[t] += plane[std::size_t(y) * W + x];
                ++count[t];
            }
        for (std::size_t t = 0; t < count.size(); ++t) reduced.v[t] /= float(count[t]);
        pyramid.push_back(reduced);
        pw = nw, ph = nh;
    }
    std::vector<double> sum(plane.size(), 0.0), weights(plane.size(), 0.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // With no reduced level this start value stays, exceeds the threshold and so picks
            // level 0.
            double best = 10000;
            std::size_t bestLevel = 0;
            // Level 0 is left out of the search, because its distance to itself is 0 and no other
            // level could beat it.
            for (std::size_t k = 1; k < pyramid.size(); ++k) {
                const Plane& L = pyramid[k];
                double d = 0;
                for (int dy = -8; dy <= 8; ++dy)
                    for (int dx = -8; dx <= 8; ++dx) {
                        // Both patches step by one sample of their own plane, so the same 17 × 17
                        // window covers a wider part of the picture on a reduced level.
                        const double e = L.at(x * L.w / W + dx, y * L.h / H + dy) - pyramid[0].at(x + dx, y + dy);
                        d += e * e;
                    }
                d /= 289;
                if (d < best) best = d, bestLevel = k;
            }
            // The mean squared distance is held against sigma squared: a sigma of 0.1 allows up to
            // 0.01. Past that the pixel's own full-size patch is used, at weight 1.
            const std::size_t chosen = best > double(sigma) * sigma ? 0 : bestLevel;
            const double w0 = chosen == 0 ? 1.0 : vx::fpbd::similarityWeight(float(best));
            const Plane& L = pyramid[chosen];
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx) {
                    // Targets outside the image are skipped, whereas reads from the level are
                    // clamped, so a border pixel gathers fewer contributions but still gets a
                    // proper mean.
                    if (x + dx < 0 || x + dx >= W || y + dy < 0 || y + dy >= H) continue;
                    const double w = w0 * vx::fpbd::windowWeight(dy, dx);
                    const std::size_t p = std::size_t(y + dy) * W + x + dx;
                    sum[p] += w * L.at(x * L.w / W + dx, y * L.h / H + dy);
                    weights[p] += w;
                }
        }
    std::vector<float> out(plane.size());
    // The divisor cannot be 0: each pixel gets at least its own centre sample, at window weight 1
    // times a similarity weight that bottoms out at 0.0001.
    for (std::size_t p = 0; p < out.size(); ++p) out[p] = float(sum[p] / weights[p]);
    return out;
}

TEST(FpbdDenoise, GreyPlaneMatchesTheScatteredAccumulation) {
    struct Case {
        int width, height;
        float scale, amount;
    };
    for (const Case& c : {Case{97, 75, 0.75f, 0.1f}, Case{64, 140, 0.8f, 0.05f}, Case{80, 60, 0.7f, 1.0f}}) {
        const std::vector<float> plane = noisyImage(c.width, c.height, 1, 21, 0.05f);
        const std::vector<float> expected = scatteredDenoise(plane, c.width, c.height, c.scale, c.amount);
        const std::vector<float> out = grayDenoised(plane, c.width, c.height, c.scale, c.amount);
        double worst = 0;
        for (std::size_t p = 0; p < out.size(); ++p) worst = std::max(worst, std::fabs(double(out[p]) - expected[p]));
        EXPECT_LT(worst, 2e-5) << c.width << "x" << c.height;
        EXPECT_FALSE(sameBits(out, plane));
    }
}

TEST(FpbdTables, WindowAndSimilarityFollowTheirCurves) {
    struct WindowCase {
        int dy, dx;
        float weight;
    };
    // A corner weight is the product of two side weights: 0.026766 × 0.026766 = 0.000716.
    for (const WindowCase& c : {WindowCase{0, 0, 1.0f}, WindowCase{0, 8, 0.026766f}, WindowCase{-8, 0, 0.026766f},
                                WindowCase{8, -8, 0.000716f}, WindowCase{-8, -8, 0.000716f}})
        EXPECT_NEAR(vx::fpbd::windowWeight(c.dy, c.dx), c.weight, 2e-6) << c.dy << "," << c.dx;
    EXPECT_EQ(vx::fpbd::windowWeight(3, -5), vx::fpbd::windowWeight(-5, 3));

    struct SimilarityCase {
        float distance, weight;
    };
    // From 0.09 on the weight rests at 0.0001, and huge or infinite distances must give that same
    // floor; a weight of 0 could leave the weighted mean nothing to divide by.
    for (const SimilarityCase& c :
         {SimilarityCase{0.0f, 1.0f}, SimilarityCase{0.02f, 0.96003f}, SimilarityCase{0.04f, 0.38030f},
          SimilarityCase{0.05f, 0.11033f}, SimilarityCase{0.09f, 0.0001f}, SimilarityCase{0.5f, 0.0001f},
          SimilarityCase{1.0f, 0.0001f}, SimilarityCase{1.5f, 0.0001f}, SimilarityCase{1.0e30f, 0.0001f},
          SimilarityCase{INFINITY, 0.0001f}})
        EXPECT_NEAR(vx::fpbd::similarityWeight(c.distance), c.weight, 1e-5) << c.distance;
}

TEST(FpbdDenoise, PlaneWithoutReducedLevelsComesBackUnchanged) {
    struct Case {
        int width, height;
        float scale;
    };
    // scale 1 never reduces; at 0.75 a side under 43 reduces below 32 samples at once;
    // a ratio above 1 would enlarge, and the pyramid stops instead.
    for (const Case& c : {Case{64, 48, 1.0f}, Case{64, 48, 1.5f}, Case{42, 42, 0.75f}, Case{200, 42, 0.75f}, Case{1, 1, 0.75f},
                          Case{1, 40, 0.75f}, Case{40, 1, 0.75f}, Case{3, 2, 0.7f}}) {
        const std::vector<float> plane = noisyImage(c.width, c.height, 1, 11, 0.2f);
        const std::vector<float> out = grayDenoised(plane, c.width, c.height, c.scale, 1.0f);
        for (std::size_t p = 0; p < plane.size(); ++p)
            ASSERT_NEAR(out[p], plane[p], 2e-6) << c.width << "x" << c.height << " sample " << p;
    }
    // One sample more on each side gives the pyramid a level, and the same amount then smooths.
    const std::vector<float> plane = noisyImage(43, 43, 1, 11, 0.2f);
    // 43 × 0.75 = 32.25 truncates to 32, the smallest side a level may have, while 42 gives 31.
    const std::vector<float> out = grayDenoised(plane, 43, 43, 0.75f, 1.0f);
    EXPECT_GT(std::inner_product(out.begin(), out.end(), plane.begin(), 0.0, std::plus<>(),
                                 [](float a, float b) { return std::fabs(double(a) - b); }),
              1.0);
}

TEST(FpbdDenoise, AmountZeroReturnsTheInputAndAlphaIsNeverWritten) {
    const int width = 96, height = 80;
    const std::vector<float> source = argbImage(width, height, 3, 0.5f);
    // 0.25 differs from the source alpha of 0.5, so a copied alpha would show as well as a
    // computed one.
    std::vector<float> destination(source.size(), 0.25f);
    // Amount 0 makes the threshold 0, so a reduced patch with any difference at all is refused and
    // each pixel averages copies of itself.
    fpbd_denoise(source.data(), source.data(), destination.data(), width, height, 0.7f, 0.0f, 0.0f);
    for (std::size_t k = 0; k < source.size(); ++k) {
        if (k % 4 == 0)
            ASSERT_EQ(destination[k], 0.25f) << "destination alpha keeps what it held";
        else
            ASSERT_NEAR(destination[k], source[k], 2e-6) << k;
    }

    // In place: the source alpha survives and the colour is denoised.
    std::vector<float> inPlace = source;
    fpbd_denoise(inPlace.data(), inPlace.data(), inPlace.data(), width, height, 0.7f, 0.0f, 1.0f);
    std::vector<float> colourInPlace = source;
    colourOnly(colourInPlace, colourInPlace, width, height, 1.0f);
    double changed = 0;
    for (std::size_t k = 0; k < source.size(); ++k) {
        if (k % 4 == 0) {
            ASSERT_EQ(inPlace[k], 0.5f);
            ASSERT_EQ(colourInPlace[k], 0.5f);
        } else {
            changed += std::fabs(inPlace[k] - source[k]);
        }
    }
    EXPECT_GT(changed, 10.0);
}

TEST(FpbdDenoise, GreyThresholdIsTheAmountAndColourThresholdAFifthOfIt) {
    const int width = 90, height = 70;
    const std::vector<float> plane = noisyImage(width, height, 1, 5, 0.02f);
    std::vector<float> grey(plane.size() * 4);
    for (std::size_t p = 0; p < plane.size(); ++p) {
        grey[4 * p] = 1.0f;
        grey[4 * p + 1] = grey[4 * p + 2] = grey[4 * p + 3] = plane[p];
    }

    auto colourGreen = [&](float amount) {
        std::vector<float> out(grey.size());
        fpbd_denoise(grey.data(), grey.data(), out.data(), width, height, 0.75f, 0.0f, amount);
        std::vector<float> green(plane.size());
        for (std::size_t p = 0; p < plane.size(); ++p) green[p] = out[4 * p + 2];
        return green;
    };
    // volatile keeps the product out of compile-time folding, so it is rounded at run time. A
    // threshold off by its last bit could flip the choice of a patch, and the results are compared
    // bit by bit. Here 0.2 × 0.2 = 0.04, squared 0.0016.
    volatile float fifth = 0.2f;
    const float colourAmount = 0.2f;
    EXPECT_TRUE(sameBits(colourGreen(colourAmount), grayDenoised(plane, width, height, 0.75f, colourAmount * fifth)));
    // With the same amount of 0.04 the grey entry compares with 0.0016, the colour entry with 0.000064.
    EXPECT_FALSE(sameBits(colourGreen(0.04f), grayDenoised(plane, width, height, 0.75f, 0.04f)));
}

TEST(FpbdDenoise, ProgressAddsUpToTheWorkOfTheImage) {
    struct Case {
        const char* entry;
        int width, height;
        std::int64_t total;
    };
    // The full entry counts the image once per colour channel, 3 × 90 × 120 = 32400, and the grey
    // entry once, 33 × 121 = 3993. The grey case has no reduced level (33 × 0.75 gives 24) and
    // must still report its whole total.
    for (const Case& c : {Case{"colour", 1000, 500, 499800}, Case{"colour", 143, 97, 2 * 29 * 239},
                          Case{"full", 120, 90, 3 * 90 * 120}, Case{"grey", 121, 33, 33 * 121}}) {
        // The calls name no counter of their own, so what an earlier case added must be cleared
        // first. The maximum of 2^40 lies far above the totals.
        VXProgressReset();
        VXProgressSetMax(std::int64_t(1) << 40);
        const std::vector<float> image = argbImage(c.width, c.height, 9);
        std::vector<float> out(image.size());
        const std::string entry = c.entry;
        if (entry == "colour") {
            colourOnly(image, out, c.width, c.height, 0.3f);
        } else if (entry == "full") {
            fpbd_denoise(image.data(), image.data(), out.data(), c.width, c.height, 0.7f, 0.0f, 0.3f);
        } else {
            grayDenoised(std::vector<float>(image.begin(), image.begin() + c.width * c.height), c.width, c.height,
                         0.75f, 0.3f);
        }
        EXPECT_EQ(VXProgressGet(), c.total) << c.entry << " " << c.width << "x" << c.height;
    }
    VXProgressReset();
}

TEST(FpbdDenoise, ColourOnlyCopiesImagesTooSmallToResampleAndHandlesThinOnes) {
    struct Case {
        int width, height;
        bool copied;
    };
    // With chroma at 0.3 of the size, a side of 6 gives int(1.8) = 1 sample and a side of 7 gives
    // int(2.1) = 2, which is where copying ends.
    for (const Case& c : {Case{1, 1, true}, Case{1, 9, true}, Case{9, 1, true}, Case{6, 6, true},
                          Case{6, 300, true}, Case{300, 6, true}, Case{7, 7, false}, Case{7, 300, false},
                          Case{300, 7, false}}) {
        const std::vector<float> source = argbImage(c.width, c.height, 4, 0.5f);
        std::vector<float> destination(source.size(), 0.25f);
        colourOnly(source, destination, c.width, c.height, 1.0f, 0.5f);
        for (std::size_t k = 0; k < source.size(); ++k) {
            if (k % 4 == 0) {
                ASSERT_EQ(destination[k], 0.25f);
            } else if (c.copied) {
                ASSERT_EQ(destination[k], source[k]) << c.width << "x" << c.height;
            } else {
                ASSERT_TRUE(std::isfinite(destination[k])) << c.width << "x" << c.height;
                ASSERT_NEAR(destination[k], source[k], 1.0) << c.width << "x" << c.height;
            }
        }
    }
}

TEST(FpbdDenoise, ColourOnlyKeepsLumaAndOnlyResamplesChromaOfSmallImages) {
    // Under 144 pixels a side the chroma planes have no reduced level: any amount equals amount 0.
    const int width = 140, height = 100;
    const std::vector<float> source = argbImage(width, height, 6);
    std::vector<float> strong(source.size()), none(source.size());
    // 140 × 0.3 gives 42 chroma columns, and 42 × 0.75 truncates to 31, below 32. Both calls use
    // the same smooth value, so the amount is the one thing that differs.
    colourOnly(source, strong, width, height, 1.0f, 0.4f);
    colourOnly(source, none, width, height, 0.0f, 0.4f);
    EXPECT_TRUE(sameBits(strong, none));

    // A neutral picture has no chroma to lose: it comes back as it went in.
    const int bigW = 320, bigH = 240;
    std::vector<float> neutral = argbImage(bigW, bigH, 7);
    // Equal red, green and blue leave the chroma constant, so resampling and denoising it cannot
    // alter the colour beyond rounding, hence the tolerance of 1e-4.
    for (std::size_t p = 0; p < neutral.size() / 4; ++p) neutral[4 * p + 2] = neutral[4 * p + 3] = neutral[4 * p + 1];
    std::vector<float> out(neutral.size());
    colourOnly(neutral, out, bigW, bigH, 1.0f, 0.5f);
    for (std::size_t k = 0; k < neutral.size(); ++k)
        if (k % 4 != 0) {
            ASSERT_NEAR(out[k], neutral[k], 1e-4) << k;
        }
}

struct Results {
    std::vector<float> colour, full, grey;
};

// Runs the three entries on inputs from fixed seeds, so two calls with the same size see identical
// data and a difference must come from scheduling.
Results runEntries(int width, int height, bool swallowLine = true) {
    const std::vector<float> image = argbImage(width, height, 12, 1.0f, 0.08f);
    const std::vector<float> plane = noisyImage(width, height, 1, 13, 0.08f);
    Results r{std::vector<float>(image.size()), std::vector<float>(image.size()), {}};
    colourOnly(image, r.colour, width, height, 0.6f, 0.5f);
    fpbd_denoise(image.data(), image.data(), r.full.data(), width, height, 0.7f, 0.0f, 0.5f);
    r.grey = grayDenoised(plane, width, height, 0.75f, 0.1f, swallowLine);
    return r;
}

TEST(FpbdDenoise, ResultIsBitIdenticalForOneAndEightThreads) {
    const int width = 360, height = 260;  // chroma 108 × 78: three reduced levels
    Results one, eight;
    {
        // The limit ends with its block. TBB applies the smallest of the limits alive at once, so
        // without the braces the second run would be held to one thread too.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = runEntries(width, height);
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        eight = runEntries(width, height);
    }
    EXPECT_TRUE(sameBits(one.colour, eight.colour));
    EXPECT_TRUE(sameBits(one.full, eight.full));
    EXPECT_TRUE(sameBits(one.grey, eight.grey));
}

TEST(FpbdDenoise, CallsAtOnceGiveTheirSerialResults) {
    const Results serial = runEntries(300, 200);
    Results first, second;
    // Both threads may print, and the capture cannot be shared, so they leave standard output
    // alone. The joins must come before the results are read.
    std::thread a([&] { first = runEntries(300, 200, false); });
    std::thread b([&] { second = runEntries(300, 200, false); });
    a.join();
    b.join();
    EXPECT_TRUE(sameBits(first.colour, serial.colour));
    EXPECT_TRUE(sameBits(second.full, serial.full));
    EXPECT_TRUE(sameBits(second.grey, serial.grey));
}

TEST(FpbdDenoise, GreyEntryPrintsItsCall) {
    const std::vector<float> plane(20, 0.5f);
    std::vector<float> out(20);
    testing::internal::CaptureStdout();
    fpbd_denoise_gray(plane.data(), plane.data(), out.data(), 5, 4, 0.75f, 0.5f, 0.04f);
    // The line gives the amount before scale and smooth, unlike the argument order 0.75, 0.5,
    // 0.04.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fpbd gray:[5x4] amount:0.04 scale:0.75 smooth:0.5\n");
    EXPECT_EQ(out, plane);
}

// The sink is a plain function pointer with no context argument, so the lines go to a global.
std::vector<std::string> g_errors;
void captureErrors(vx::LogLevel level, const char* line) {
    if (level == vx::LogLevel::Error) g_errors.emplace_back(line);
}

TEST(FpbdDenoise, WithoutMemoryEveryEntryCopiesTheSourceAndLogs) {
    const int width = 160, height = 120;
    const std::vector<float> source = argbImage(width, height, 17, 0.5f);
    const std::vector<float> plane = noisyImage(width, height, 1, 18);
    g_errors.clear();
    vx::setLogSink(&captureErrors);
    vx::fpbd::failPlaneAllocationsForTesting(true);
    std::vector<float> colour(source.size(), 0.25f), full(source.size(), 0.25f);
    colourOnly(source, colour, width, height, 0.5f, 0.5f);
    fpbd_denoise(source.data(), source.data(), full.data(), width, height, 0.7f, 0.0f, 0.5f);
    const std::vector<float> grey = grayDenoised(plane, width, height, 0.75f, 0.5f);
    // Both switches are undone before the first ASSERT, which returns from the test on failure and
    // would leave later tests without memory or with this sink.
    vx::fpbd::failPlaneAllocationsForTesting(false);
    vx::setLogSink(nullptr);

    for (std::size_t k = 0; k < source.size(); ++k) {
        ASSERT_EQ(colour[k], k % 4 == 0 ? 0.25f : source[k]) << k;
        ASSERT_EQ(full[k], k % 4 == 0 ? 0.25f : source[k]) << k;
    }
    EXPECT_EQ(grey, plane);
    ASSERT_EQ(g_errors.size(), 3u);
    for (const std::string& line : g_errors) EXPECT_NE(line.find("no memory"), std::string::npos) << line;
}

}  // namespace
