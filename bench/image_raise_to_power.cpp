// raiseToPower over a 6000 × 4000 float ARGB image (the RAW preview/export
// mode switch), and the process's peak memory.

#include "engine/VXImage.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>

// Fills a buffer with a ramp from 0 to 0.999 and raises it in place, alternating exponents whose
// product is about 1. Each pair of passes therefore restores the values: 0.5 goes to 0.749 and
// back. With 2.4 alone it would sink to 0.19, then 0.018, and later passes would time ever smaller
// numbers.
static void BM_RaiseToPower(benchmark::State& state) {
    const std::size_t w = 6000, h = 4000;
    auto pixels = VXImage::allocatePixels(w, h);
    for (std::size_t i = 0; i < w * h * 4; ++i) pixels[i] = float(i % 1000) / 1000.0f;
    bool up = true;
    for (auto _ : state) {
        VXImage::raiseToPower(pixels.get(), w, h, up ? 0.41666666f : 2.4000001f);
        up = !up;
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(w * h) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(BM_RaiseToPower)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
