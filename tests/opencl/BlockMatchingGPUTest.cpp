// The GPU pipeline against the CPU pipeline, tile by tile and through the
// entries, and the fall-back to the CPU after an OpenCL error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "OpenCLTestSetup.h"
#include "kernels/BlockMatchingCPU.h"
#include "kernels/BlockMatchingGPU.h"
#include "kernels/DenoiseTiling.h"
#include "kernels/KernelTestImages.h"
#include "kernels/VXCLContext.h"
#include "kernels/VXDenoise.h"
#include "kernels/VXDenoisePipeline.h"

namespace {

using vx::DenoisePipeline;

// The estimates may differ by the rounding of one division (OpenCL allows
// 2.5 ulp for single-precision division); everything else is computed with
// the same operations in the same order.
constexpr double kEstimateTolerance = 1e-6;

// A smooth picture with noise, so the matching has real choices and the
// threshold removes some coefficients and keeps others.
std::vector<float> noisyPlane(int W, int H, std::uint32_t seed, float noise) {
    std::vector<float> plane = kt::randomFloats(std::size_t(W) * H, seed, -noise, noise);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            plane[std::size_t(y) * W + x] += 0.5f + 0.3f * std::sin(0.11f * x) * std::cos(0.07f * y);
    return plane;
}

struct TileResult {
    std::vector<std::uint32_t> matches;
    std::vector<float> estimate;
};

struct Tile {
    int W, H;
    std::vector<std::uint32_t> columns, rows;
    std::vector<float> guide, channel, threshold;

    Tile(int tileWidth, int tileHeight, int border) : W(tileWidth + 2 * border), H(tileHeight + 2 * border) {
        ind_initialize(columns, W - 7, 8, 5);
        ind_initialize(rows, H - 7, 8, 5);
        // A guide in steps of 1/32 gives many exactly equal distances, so the
        // order of equal candidates counts.
        guide = noisyPlane(W, H, 1, 0.1f);
        for (float& v : guide) v = std::floor(v * 32.0f) / 32.0f;
        channel = noisyPlane(W, H, 2, 0.1f);
        threshold = kt::randomFloats(std::size_t(W) * H, 3, 0.5f, 1.0f);
    }
    std::uint32_t nCol() const { return std::uint32_t(columns.size()); }
    std::uint32_t nRow() const { return std::uint32_t(rows.size()); }
    std::size_t references() const { return std::size_t(nCol()) * nRow(); }

    TileResult onCPU(float sigma) const {
        TileResult r{std::vector<std::uint32_t>(16 * references()), std::vector<float>(std::size_t(W) * H)};
        vx::_denoise_BM_CPU(columns.data(), rows.data(), nCol(), nRow(), guide.data(), W, H,
                            vx::denoiseMatchingThreshold(sigma), r.matches.data());
        vx::_denoise_gcl_CPU(nCol(), nRow(), r.matches.data(), columns.data(), rows.data(), channel.data(),
                             threshold.data(), r.estimate.data(), W, H, sigma, 0, 0);
        return r;
    }

    TileResult onGPU(float sigma) const {
        TileResult r{std::vector<std::uint32_t>(16 * references()), std::vector<float>(std::size_t(W) * H)};
        clt::sharedContext().runBlock([&](vx::VXCLContext& context) {
            vx::cl_rec_t job(context, W, H, references());
            ASSERT_TRUE(job.isUsable());
            ASSERT_TRUE(job.uploadTile(columns.data(), nCol(), rows.data(), nRow(), threshold.data(), guide.data(),
                                       W, H));
            ASSERT_TRUE(vx::_denoise_BM(job, nCol(), nRow(), W, H, vx::denoiseMatchingThreshold(sigma)));
            ASSERT_TRUE(job.readMatches(r.matches.data(), references()));
            ASSERT_TRUE(job.uploadPlane(channel.data(), W, H));
            ASSERT_TRUE(vx::_denoise_gcl(job, nCol(), nRow(), r.estimate.data(), W, H, sigma, 0, 0));
        });
        return r;
    }
};

TEST(BlockMatchingGPU, TileEqualsTheCpuTile) {
    const struct {
        int width, height;
        float sigma;
    } cases[] = {
        {512, 512, 25.0f},  // a full tile: 106 x 106 references
        {101, 61, 10.0f},   // last references closer than five pixels: 24 x 16 references
        {101, 61, 40.0f},
        {1, 1, 25.0f},      // 4 x 4 references; phase column and row 4 are empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " sigma " << c.sigma);
        const Tile tile(c.width, c.height, vx::kVXDenoiseColorBorder);
        const TileResult cpu = tile.onCPU(c.sigma);
        const TileResult gpu = tile.onGPU(c.sigma);
        std::size_t differentMatches = 0;
        for (std::size_t k = 0; k < cpu.matches.size(); ++k) differentMatches += gpu.matches[k] != cpu.matches[k];
        EXPECT_EQ(differentMatches, 0u);
        EXPECT_LE(kt::maxAbsDifference(gpu.estimate, cpu.estimate), kEstimateTolerance);
        // The filter did something: the estimate is not the input.
        EXPECT_GT(kt::maxAbsDifference(cpu.estimate, tile.channel), 1e-3);
    }
}

TEST(BlockMatchingGPU, EntriesEqualTheCpuEntries) {
    enum Entry { Color, Luma, Gray };
    const struct {
        Entry entry;
        int width, height;
        float amount;
    } cases[] = {
        {Color, 600, 90, 0.2f},  // two tiles across
        {Luma, 101, 61, 0.3f},
        {Gray, 101, 61, 0.1f},
        {Gray, 1, 1, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", " << c.width << " x " << c.height);
        const std::size_t pixels = std::size_t(c.width) * c.height;
        std::vector<float> argb = kt::randomFloats(4 * pixels, 7, 0.0f, 1.0f);
        std::vector<float> plane = noisyPlane(c.width, c.height, 8, 0.1f);
        std::vector<float> guide = noisyPlane(c.width, c.height, 9, 0.05f);
        const std::size_t size = c.entry == Gray ? pixels : 4 * pixels;
        std::vector<float> onCPU(size, -1.0f), onGPU(size, -1.0f);
        vx::DenoiseRun run;
        switch (c.entry) {
            case Color: {
                std::vector<float> argbGuide = kt::randomFloats(4 * pixels, 10, 0.0f, 1.0f);
                vx::vx_denoise_on(DenoisePipeline::CPU, argb.data(), argbGuide.data(), onCPU.data(), c.width,
                                  c.height, c.amount);
                run = vx::vx_denoise_on(DenoisePipeline::GPU, argb.data(), argbGuide.data(), onGPU.data(), c.width,
                                        c.height, c.amount);
                break;
            }
            case Luma:
                vx::vx_denoise_luma_on(DenoisePipeline::CPU, argb.data(), onCPU.data(), c.width, c.height, c.amount);
                run = vx::vx_denoise_luma_on(DenoisePipeline::GPU, argb.data(), onGPU.data(), c.width, c.height,
                                             c.amount);
                break;
            case Gray:
                vx::vx_denoise_gray_on(DenoisePipeline::CPU, plane.data(), guide.data(), onCPU.data(), c.width,
                                       c.height, c.amount);
                run = vx::vx_denoise_gray_on(DenoisePipeline::GPU, plane.data(), guide.data(), onGPU.data(), c.width,
                                             c.height, c.amount);
                break;
        }
        EXPECT_TRUE(run.gpu);
        EXPECT_FALSE(run.fellBack);
        // The luma entry recombines with the chroma, which can scale a difference by up to 2.
        EXPECT_LE(kt::maxAbsDifference(onGPU, onCPU), 4 * kEstimateTolerance);
        if (c.entry != Gray) {
            EXPECT_EQ(onGPU[0], -1.0f);  // alpha is not written
        }
    }
}

TEST(BlockMatchingGPU, AnOpenCLErrorRedoesTheCallOnTheCpu) {
    clt::sharedContext();
    const int width = 600, height = 40;  // two tiles, so a failure can come after a finished tile
    const std::size_t pixels = std::size_t(width) * height;
    const std::vector<float> plane = noisyPlane(width, height, 11, 0.1f);
    std::vector<float> expected(pixels);
    vx::vx_denoise_gray_on(DenoisePipeline::CPU, plane.data(), plane.data(), expected.data(), width, height, 0.2f);

    const char* failures[] = {"clEnqueueNDRangeKernel", "clEnqueueReadBuffer", "clEnqueueWriteBuffer", "clFinish",
                              "clCreateBuffer"};
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        vx::resetDenoiseGPUFailure();
        // A first call on the GPU passes; the failure is set up for the second one.
        std::vector<float> first(pixels), result(pixels, -1.0f);
        ASSERT_TRUE(vx::vx_denoise_gray_on(DenoisePipeline::GPU, plane.data(), plane.data(), first.data(), width,
                                           height, 0.2f)
                        .gpu);
        clt::LogCapture log;
        clt::sharedContext().runBlock([&](vx::VXCLContext& c) { c.injectFailure(failure); });
        const vx::DenoiseRun run =
            vx::vx_denoise_gray_on(DenoisePipeline::GPU, plane.data(), plane.data(), result.data(), width, height,
                                   0.2f);
        EXPECT_FALSE(run.gpu);
        EXPECT_TRUE(run.fellBack);
        EXPECT_TRUE(vx::denoiseGPUFailed());
        // Redone on the CPU: the CPU's result to the bit.
        EXPECT_TRUE(result == expected);
        const auto lines = clt::LogCapture::lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("OCLError: ") + failure + ": err: -5"),
                  lines.end());

        // The rest of the process stays on the CPU.
        std::vector<float> later(pixels);
        const vx::DenoiseRun next = vx::vx_denoise_gray_on(DenoisePipeline::GPU, plane.data(), plane.data(),
                                                           later.data(), width, height, 0.2f);
        EXPECT_FALSE(next.gpu);
        EXPECT_FALSE(next.fellBack);
        EXPECT_TRUE(later == expected);
    }
    vx::resetDenoiseGPUFailure();
}

}  // namespace
