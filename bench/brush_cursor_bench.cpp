// The brush cursor made anew at every step of a size or softness drag: the
// image at diameter 400 (the largest brush), at screen scales 1 and 2, with
// and without the adjust arrows (target: under about 2 ms per cursor).
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).
#include <benchmark/benchmark.h>

#include "ui/panels/brush/BrushCursor.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

void BM_BrushCursorImage(benchmark::State& state) {
    const double diameter = double(state.range(0)), scale = double(state.range(1));
    const bool arrows = state.range(2) != 0;
    double softness = 0;
    for (auto _ : state) {
        QImage image = vx::ui::BrushCursor::brushCursorImage(diameter, softness, false, arrows, scale);
        benchmark::DoNotOptimize(image.constBits());
        softness = softness >= 100 ? 0 : softness + 1;
    }
}
BENCHMARK(BM_BrushCursorImage)
    ->Args({400, 1, 0})
    ->Args({400, 2, 0})
    ->Args({400, 2, 1})
    ->Args({100, 2, 0})
    ->Unit(benchmark::kMillisecond);

void BM_BrushCursorWithDiameter400(benchmark::State& state) {
    for (auto _ : state) {
        QCursor cursor = vx::ui::BrushCursor::brushCursorWithDiameter(400, 50, false, true);
        benchmark::DoNotOptimize(cursor);
    }
}
BENCHMARK(BM_BrushCursorWithDiameter400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
