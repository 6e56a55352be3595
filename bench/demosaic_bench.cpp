// The sensor-plane round trip of the RAW noise-reduction effects at 24 MP
// (6000 × 4000): the Hamilton-Adams demosaic alone, the colour-filter helper
// taking the planes out of a layer input, putting them back onto its grid,
// and building the luma guides. Peak memory is that of the whole process.

#include "effects/Demosaic.h"
#include "effects/VXCFAHelper.h"
#include "engine/VXImage.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Times four operations on one synthetic ARGB image, which input() builds on first use and the
// benchmarks then only read. The first demosaics a mosaic sampled from that image; the others pass
// the image to VXCFAHelper, one timing the helper's construction and two timing a method of a
// helper built before the loop. The peak is process-wide, so a row can reflect memory taken by an
// earlier benchmark.
constexpr int kWidth = 6000, kHeight = 4000;

// Smooth colour with fine texture, so the demosaic has edges to decide on.
void fill(float* argb) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, argb += 4) {
            const float texture = ((x / 7 + y / 5) % 2) * 0.08f;
            argb[0] = 1.0f;
            // With the texture, red stays within 0.15 to 0.83, green within 0.2 to 0.78 and blue
            // within 0.1 to 0.58.
            argb[1] = 0.15f + 0.6f * float(x) / kWidth + texture;
            argb[2] = 0.2f + 0.5f * float(y) / kHeight + texture;
            argb[3] = 0.3f + 0.2f * std::sin(float(x + y) * 0.002f) + texture;
        }
}

std::shared_ptr<VXImage> input() {
    static const std::shared_ptr<VXImage> image = [] {
        auto made = std::make_shared<VXImage>(kWidth, kHeight);
        fill(made->data());
        return made;
    }();
    return image;
}

void BM_HamiltonAdams24MP(benchmark::State& state) {
    std::vector<float> mosaic(std::size_t(kWidth) * kHeight), planar(3 * mosaic.size());
    // The static in input() keeps the image alive, so this pointer outlasts the temporary
    // shared_ptr.
    const float* argb = input()->data();
    // Keeps one colour per pixel: red where column and row are even, blue where both are odd,
    // green elsewhere. For i = 6001 (column 1, row 1) the offset is 1 + 1 = 2, which picks blue. i
    // % 2 equals the column's parity only because kWidth is even.
    for (std::size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = argb[4 * i + 1 + (i % 2 + (i / kWidth) % 2)];
    for (auto _ : state) {
        if (!HamiltonAdamsDemosaic(planar.data(), mosaic.data(), kWidth, kHeight, 0, 0)) state.SkipWithError("alloc");
        benchmark::DoNotOptimize(planar.data());
    }
    state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(BM_HamiltonAdams24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CFAHelperPlanes24MP(benchmark::State& state) {
    auto image = input();
    for (auto _ : state) {
        // Built and destroyed in each pass, so the time includes releasing the helper.
        auto helper = VXCFAHelper::initWithImage(image.get(), nullptr);
        if (!helper.ok()) state.SkipWithError("planes");
        benchmark::DoNotOptimize(helper);
    }
    state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(BM_CFAHelperPlanes24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CFAHelperDemosaicToImage24MP(benchmark::State& state) {
    auto image = input();
    // A failed construction is reported inside the loop, where the ok() test comes first and keeps
    // the helper from being dereferenced.
    auto helper = VXCFAHelper::initWithImage(image.get(), nullptr);
    std::vector<float> out(std::size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        if (!helper.ok() || !(*helper)->demosaicToImage(out.data()).ok()) state.SkipWithError("demosaic");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(BM_CFAHelperDemosaicToImage24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CFAHelperLumaGuides24MP(benchmark::State& state) {
    auto image = input();
    auto helper = VXCFAHelper::initWithImage(image.get(), nullptr);
    for (auto _ : state)
        if (!helper.ok() || !(*helper)->makeLumaChannels().ok()) state.SkipWithError("luma");
    state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(BM_CFAHelperLumaGuides24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
