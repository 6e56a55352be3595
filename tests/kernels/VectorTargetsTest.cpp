// The kernels built for several instruction sets give the same bits on each:
// every target this processor runs is forced in turn and compared with the
// scalar fallback, which any x86-64 runs. With QUENARA_TEST_VECTOR_TARGET=scalar
// the whole executable runs on the fallback (ctest KernelsOnScalarVectors).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "kernels/BlockMatchingCPU.h"
#include "kernels/Blur.h"
#include "kernels/DenoiseTiling.h"
#include "kernels/VXDenoise.h"

namespace {

// Forces the scalar fallback for the whole run when asked.
class ScalarVectorsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* target = std::getenv("QUENARA_TEST_VECTOR_TARGET");
        if (target && std::string(target) == "scalar") hwy::SetSupportedTargetsForTest(HWY_SCALAR);
    }
};
const auto* const scalarEnvironment = ::testing::AddGlobalTestEnvironment(new ScalarVectorsEnvironment);

struct Target {
    std::int64_t bit;
    const char* name;
};

// The targets the kernels are built for that this processor runs, the scalar fallback first.
std::vector<Target> runnableTargets() {
    const std::int64_t supported = hwy::SupportedTargets();
    std::vector<Target> targets{{HWY_SCALAR, "scalar"}};
    for (const Target& t :
         {Target{HWY_SSSE3, "SSSE3"}, Target{HWY_SSE4, "SSE4"}, Target{HWY_AVX2, "AVX2"}, Target{HWY_AVX3, "AVX-512"}})
        if (supported & t.bit) targets.push_back(t);
    return targets;
}

// Restores the processor's own targets however the test ends.
struct ForcedTarget {
    explicit ForcedTarget(std::int64_t bit) { hwy::SetSupportedTargetsForTest(bit); }
    ~ForcedTarget() {
        const char* target = std::getenv("QUENARA_TEST_VECTOR_TARGET");
        hwy::SetSupportedTargetsForTest(target && std::string(target) == "scalar" ? HWY_SCALAR : 0);
    }
};

std::vector<std::uint32_t> bitsOf(const std::vector<float>& v) {
    std::vector<std::uint32_t> bits(v.size());
    std::memcpy(bits.data(), v.data(), v.size() * sizeof(float));
    return bits;
}

// A noisy photograph-like plane: smooth shading, a hard edge, flat runs
// (equal distances, so ties decide the order of matches) and noise.
std::vector<float> testPlane(int W, int H, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.08f);
    std::vector<float> plane(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float v = 0.4f + 0.3f * std::sin(x * 0.05f) * std::cos(y * 0.07f) + (x > W / 2 ? 0.2f : 0.0f);
            if (y < H / 4)
                v = 0.5f;  // flat: many equal distances
            else
                v += noise(generator);
            plane[static_cast<std::size_t>(y) * W + x] = v;
        }
    return plane;
}

struct TileResult {
    std::vector<std::uint32_t> matches;
    std::vector<std::uint32_t> estimate;
};

TileResult filterTile(const std::vector<float>& guide, const std::vector<float>& plane, int W, int H, float sigma) {
    std::vector<std::uint32_t> columns, rows;
    ind_initialize(columns, static_cast<std::uint32_t>(W - 7), vx::kVXDenoiseReferenceStart,
                   vx::kVXDenoiseReferenceStep);
    ind_initialize(rows, static_cast<std::uint32_t>(H - 7), vx::kVXDenoiseReferenceStart, vx::kVXDenoiseReferenceStep);
    const auto nCol = static_cast<std::uint32_t>(columns.size()), nRow = static_cast<std::uint32_t>(rows.size());
    TileResult result;
    result.matches.resize(static_cast<std::size_t>(nCol) * nRow * vx::kVXDenoiseGroupSize);
    vx::_denoise_BM_CPU(columns.data(), rows.data(), nCol, nRow, guide.data(), W, H, 0.0f, result.matches.data());
    const std::vector<float> threshold(guide.size(), 1.0f);
    std::vector<float> estimate(guide.size(), -1.0f);
    vx::BlockMatchingBuffers buffers(W, H, static_cast<std::size_t>(nCol) * nRow);
    buffers.filterPlane(nCol, nRow, result.matches.data(), plane.data(), threshold.data(), estimate.data(), W, H,
                        sigma);
    result.estimate = bitsOf(estimate);
    return result;
}

// Matching and filtering of a tile, including a guide with a sample that is
// not a number (every candidate of its windows is then visited), at a noise
// level that removes most coefficients and one that keeps most.
TEST(VectorTargets, BlockMatchingGivesTheSameBitsOnEveryTarget) {
    const int W = 150, H = 131;
    std::vector<float> guide = testPlane(W, H, 1);
    const std::vector<float> plane = testPlane(W, H, 2);
    std::vector<float> guideWithNaN = guide;
    guideWithNaN[static_cast<std::size_t>(60) * W + 70] = std::nanf("");
    for (const auto* g : {&guide, &guideWithNaN})
        for (const float sigma : {25.0f, 3.0f}) {
            TileResult scalar;
            {
                ForcedTarget forced(HWY_SCALAR);
                scalar = filterTile(*g, plane, W, H, sigma);
            }
            for (const Target& target : runnableTargets()) {
                ForcedTarget forced(target.bit);
                const TileResult result = filterTile(*g, plane, W, H, sigma);
                EXPECT_EQ(result.matches, scalar.matches) << target.name << " sigma " << sigma;
                EXPECT_EQ(result.estimate, scalar.estimate) << target.name << " sigma " << sigma;
            }
        }
}

// Runs `run` on the scalar fallback, then on every target, expecting the same bits each time.
template <class Run>
void expectSameBitsOnEveryTarget(const Run& run) {
    std::vector<std::uint32_t> scalar;
    {
        ForcedTarget forced(HWY_SCALAR);
        scalar = run();
    }
    for (const Target& target : runnableTargets()) {
        ForcedTarget forced(target.bit);
        EXPECT_EQ(run(), scalar) << target.name;
    }
}

// The whole denoiser, tiles and write-back, on an image of two tiles by two.
TEST(VectorTargets, DenoiseGivesTheSameBitsOnEveryTarget) {
    const int width = 620, height = 530;
    const std::vector<float> gray = testPlane(width, height, 3);
    std::vector<float> argb(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t p = 0; p < gray.size(); ++p) {
        argb[4 * p] = 1.0f;
        argb[4 * p + 1] = gray[p];
        argb[4 * p + 2] = 0.8f * gray[p];
        argb[4 * p + 3] = 1.0f - gray[p];
    }
    auto denoise = [&] {
        std::vector<float> out(argb.size(), 0.0f);
        vx_denoise(argb.data(), argb.data(), out.data(), width, height, 0.2f);
        return bitsOf(out);
    };
    expectSameBitsOnEveryTarget(denoise);
}

// The box means, plain and of squares, one and four channels, on a width that
// leaves a tail after the widest vectors and a height of several bands.
TEST(VectorTargets, BoxMeansGiveTheSameBitsOnEveryTarget) {
    const int W = 37, H = 150, radius = 20;
    const std::vector<float> plane = testPlane(W * 4, H, 4);
    auto means = [&] {
        std::vector<float> all;
        for (const int channels : {1, 4})
            for (const bool squares : {false, true}) {
                std::vector<float> out(static_cast<std::size_t>(W) * H * channels);
                const bool made = squares ? vx::boxMeanOfSquares(out.data(), plane.data(), W, H, channels, radius)
                                          : vx::boxMean(out.data(), plane.data(), W, H, channels, radius);
                EXPECT_TRUE(made);
                all.insert(all.end(), out.begin(), out.end());
            }
        return bitsOf(all);
    };
    expectSameBitsOnEveryTarget(means);
}

}  // namespace
