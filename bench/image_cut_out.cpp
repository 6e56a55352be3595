// The high-quality cut-out 6000 × 4000 → 1600 × 1067 against OpenImageIO's
// own ImageBufAlgo::resize on the same pixels, in the same run. Run one
// benchmark per process (--benchmark_filter) for each one's own peak memory.

#include "engine/VXImage.h"

#include "BenchMemory.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Fills the image on the first call and hands out the same one afterwards, so both benchmarks
// resize identical pixels. The static pointer keeps its 384 MB (6000 × 4000 × 4 floats) alive
// until the process ends.
std::shared_ptr<VXImage> source() {
    static std::shared_ptr<VXImage> image = [] {
        auto img = std::make_shared<VXImage>(6000, 4000);
        float* p = img->data();
        for (std::size_t y = 0; y < 4000; ++y)
            for (std::size_t x = 0; x < 6000; ++x) {
                float* q = p + (y * 6000 + x) * 4;
                q[0] = 0;
                q[1] = 0.5f + 0.5f * std::sin(float(x) * 0.05f);
                q[2] = float(y) / 4000.0f;
                // The low eight bits of x ^ y give fine detail between 0 and 1: x = 5, y = 3 gives
                // 6 / 255. The other two colour channels vary slowly.
                q[3] = float((x ^ y) & 255) / 255.0f;
            }
        return img;
    }();
    return image;
}

}  // namespace

static void BM_CutOutHighQuality(benchmark::State& state) {
    auto image = source();
    // Read after source() has built the image, so the difference reported below leaves the source
    // out.
    const double base = peakResidentMB();
    for (auto _ : state) {
        vx::Size out;
        auto pixels = image->newDataFromRect({0, 0, 6000, 4000}, {1600, 1067}, false, &out, true, false);
        // 4000 × 1600 / 6000 is 1066.67, hence the expected height of 1067.
        if (!pixels || out.width != 1600 || out.height != 1067) state.SkipWithError("unexpected cut-out");
        benchmark::DoNotOptimize(pixels.get());
    }
    state.counters["peak_MB"] = peakResidentMB();
    state.counters["peak_over_source_MB"] = peakResidentMB() - base;
}
BENCHMARK(BM_CutOutHighQuality)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_OpenImageIOResize(benchmark::State& state) {
    auto image = source();
    OIIO::ImageSpec spec(6000, 4000, 4, OIIO::TypeDesc::FLOAT);
    // This ImageBuf wraps the caller's memory and makes no second copy of the source, so image
    // must outlive src.
    OIIO::ImageBuf src(spec, image->data());
    OIIO::ImageSpec outSpec(1600, 1067, 4, OIIO::TypeDesc::FLOAT);
    const double base = peakResidentMB();
    for (auto _ : state) {
        OIIO::ImageBuf dst(outSpec);
        if (!OIIO::ImageBufAlgo::resize(dst, src)) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(dst.localpixels());
    }
    state.counters["peak_MB"] = peakResidentMB();
    state.counters["peak_over_source_MB"] = peakResidentMB() - base;
}
BENCHMARK(BM_OpenImageIOResize)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
