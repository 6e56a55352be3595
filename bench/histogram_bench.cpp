// The histogram's counting of a 24 MP render (6000 x 4000 float ARGB, 384 MB),
// the figure the histogram panel waits for off the main thread; and the
// painting of its bitmap for the panel's size.
//
//   build/bench/histogram_bench --benchmark_min_time=2
#include "ui/canvas/bars/VXHistogramModel.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <memory>
#include <vector>

using vx::ui::VXHistogramModel;

namespace {

constexpr std::uint64_t kWidth = 6000;
constexpr std::uint64_t kHeight = 4000;

const std::vector<float>& render24MP() {
    static const std::vector<float> pixels = [] {
        std::vector<float> p(kWidth * kHeight * 4);
        std::uint32_t seed = 1;
        for (std::size_t i = 0; i < p.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // A photograph-like spread with some clipping at both ends.
            p[i] = float(seed >> 8) / float(1 << 24) * 1.1f - 0.05f;
        }
        return p;
    }();
    return pixels;
}

void BM_HistogramCount24MP(benchmark::State& state) {
    const auto& pixels = render24MP();
    for (auto _ : state) {
        auto h = VXHistogramModel::compute(pixels.data(), kWidth, kHeight, kWidth * 16);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_HistogramCount24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread: the per-core cost, for judging the figure above on a busy machine.
void BM_HistogramCount24MPOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto& pixels = render24MP();
    for (auto _ : state) {
        auto h = VXHistogramModel::compute(pixels.data(), kWidth, kHeight, kWidth * 16);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_HistogramCount24MPOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramPaint(benchmark::State& state) {
    const auto& pixels = render24MP();
    const auto h = VXHistogramModel::compute(pixels.data(), kWidth, kHeight, kWidth * 16);
    std::vector<std::uint8_t> map(276 * 110 * 4);
    for (auto _ : state) {
        VXHistogramModel::render(h, VXHistogramModel::ColorOverlay, 276, 110, map.data());
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_HistogramPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
