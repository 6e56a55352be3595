// Mask speed on a 6000 × 4000 photograph: brush stamps of the default brush
// (radius 125, softness 0.5, opacity 1, brush scale 1: outer radius 187.5,
// a 376 × 376 stamp), gradient previews, and the bounding-box scan of clear.
// Figures: "per_stamp" and "per_preview" are wall-clock seconds per stamp / preview.
#include <benchmark/benchmark.h>

#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "platform/MainQueue.h"
#include "platform/Parallel.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kWidth = 6000, kHeight = 4000;

std::shared_ptr<VXMask> bigMask() {
    static auto mask = VXMask::initWithSize({kWidth, kHeight});
    return mask;
}

// 1,000 events 60 pixels apart (just over the 56-pixel spacing), so each one
// lays exactly one stamp; the path snakes over the whole mask.
void BM_BrushStamps(benchmark::State& state) {
    auto mask = bigMask();
    const double radius = mask->brushRadius() / std::min(kWidth, kHeight);
    constexpr int kStamps = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        mask->beginGrouping();
        state.ResumeTiming();
        for (int i = 0; i < kStamps; ++i) {
            const double x = 200 + (i % 90) * 60.0;
            const double y = 200 + (i / 90) * 300.0;
            mask->updateAtRelativePointRelativeBrushRadiusOpacity({x / kWidth, y / kHeight}, radius, 1);
        }
        state.PauseTiming();
        mask->endGrouping();
        vx::MainQueue::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["per_stamp"] =
        benchmark::Counter(double(kStamps) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threads"] = vx::rowConcurrency(vx::RowPriority::High);
}
BENCHMARK(BM_BrushStamps)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole stroke as the canvas makes it: the events go through the queue.
void BM_BrushStrokeThroughTheQueue(benchmark::State& state) {
    auto mask = bigMask();
    constexpr int kEvents = 1000;
    for (auto _ : state) {
        mask->beginGrouping();
        for (int i = 0; i < kEvents; ++i) {
            const double x = 200 + (i % 90) * 60.0;
            const double y = 200 + (i / 90) * 300.0;
            mask->updateAtRelativePointBrushScalePressure({x / kWidth, y / kHeight}, 1, 1);
        }
        mask->endGrouping();  // waits for the queued stamps
        state.PauseTiming();
        vx::MainQueue::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["per_stamp_with_commit"] =
        benchmark::Counter(double(kEvents) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrushStrokeThroughTheQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientPreviews(benchmark::State& state) {
    auto mask = bigMask();
    constexpr int kPreviews = 100;
    for (auto _ : state) {
        for (int i = 0; i < kPreviews; ++i)
            mask->generateGradientAtRelativePoint({0.5, 0.5}, 0.01 * i, 0.3, 0.9);
        state.PauseTiming();
        mask->discardGradient();
        vx::MainQueue::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["per_preview"] = benchmark::Counter(double(kPreviews) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threads"] = vx::rowConcurrency();
}
BENCHMARK(BM_GradientPreviews)->Unit(benchmark::kMillisecond)->UseRealTime();

// Empty: every byte is read. Painted: each row stops at its first and last paint.
void BM_FindMinMaxRect(benchmark::State& state) {
    auto mask = VXMask::initWithSize({kWidth, kHeight});
    if (state.range(0)) {
        mask->invert();
        vx::MainQueue::runUntilIdle();
    }
    for (auto _ : state) mask->findMinMaxRect();
    state.SetLabel(state.range(0) ? "full mask" : "empty mask");
}
BENCHMARK(BM_FindMinMaxRect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
