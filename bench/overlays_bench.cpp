// Each preview overlay on a 2560 × 1600 preview: the mask tint (a 6000 × 4000
// mask through a turned crop), the clipping marks, the clip map and the
// intensity zones (11 zones, all shown). Figures are wall-clock times per pass.
#include <benchmark/benchmark.h>

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXMask.h"
#include "engine/VXShowMaskEffect.h"
#include "platform/MainQueue.h"
#include "platform/Parallel.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kWidth = 2560, kHeight = 1600;

// A smooth ramp with some texture, so every branch of the overlays is taken.
const std::vector<float>& previewPixels() {
    // Built once and shared by all benchmarks. The first channel stays 1, two channels ramp from 0
    // to just under 1, and the last cycles through 256 steps that include exactly 0 and 1. At x =
    // 1, y = 1 it is 20 / 255, about 0.08.
    static const std::vector<float> pixels = [] {
        std::vector<float> p(kWidth * kHeight * 4);
        for (std::size_t y = 0; y < kHeight; ++y)
            for (std::size_t x = 0; x < kWidth; ++x) {
                float* q = p.data() + (y * kWidth + x) * 4;
                q[0] = 1;
                q[1] = float(x) / kWidth;
                q[2] = float(y) / kHeight;
                q[3] = float((x * 7 + y * 13) % 256) / 255;
            }
        return p;
    }();
    return pixels;
}

std::shared_ptr<VXImage> freshPreview() {
    auto image = std::make_shared<VXImage>(kWidth, kHeight);
    std::memcpy(image->data(), previewPixels().data(), previewPixels().size() * sizeof(float));
    return image;
}

// The pass alone: restoring the pixels between passes is not timed.
template <class Pass>
void runOverlay(benchmark::State& state, Pass pass) {
    // One image serves all the passes. They draw into it in place, so without the copy in the loop
    // each pass would start from the marks of the one before.
    auto image = freshPreview();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image->data(), previewPixels().data(), previewPixels().size() * sizeof(float));
        state.ResumeTiming();
        pass(*image);
    }
    state.counters["threads"] = vx::rowConcurrency();
    // An item is a pixel, 4,096,000 per pass, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MaskTint(benchmark::State& state) {
    // Static because the library may call this function several times while it looks for an
    // iteration count; the mask is painted only the first time. Twenty dabs run along the middle,
    // from x = 0 to 0.95 in steps of 0.05.
    static auto mask = [] {
        auto m = VXMask::initWithSize({6000, 4000});
        m->setBrushRadius(400);
        m->beginGrouping();
        for (int i = 0; i < 20; ++i) m->updateAtRelativePointBrushScalePressure({0.05 * i, 0.5}, 1, 1);
        m->endGrouping();
        // Work the strokes left on the main queue is run here, before any timing begins.
        vx::MainQueue::runUntilIdle();
        return m;
    }();
    VXCropDescription crop = VXCropDescription::descriptionForImageSize({6000, 4000});
    // The crop lies inside the 6000 × 4000 picture, ending at 5500 and 3525, and its 5000 : 3125
    // is the preview's own ratio of 1.6.
    crop.setCropRect({500, 400, 5000, 3125});
    crop.setRotation(0.1);
    runOverlay(state, [&](VXImage& image) {
        VXShowMaskEffect::showMask(*mask, image, {6000, 4000}, {0, 0, 5000, 3125}, &crop);
    });
}
// Real time, because processor time is by default that of the calling thread alone and would miss
// rows worked on by other threads.
BENCHMARK(BM_MaskTint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClippingMarks(benchmark::State& state) {
    runOverlay(state, [](VXImage& image) { VXShowMaskEffect::showClippedValuesShowHighlightsShadows(image, true, true); });
}
BENCHMARK(BM_ClippingMarks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipMap(benchmark::State& state) {
    // With a limit of 0.99 both outcomes occur: the horizontal ramp passes it from x = 2535 on,
    // the texture channel from step 253 of 255.
    runOverlay(state, [](VXImage& image) { VXShowMaskEffect::showClippedValuesClipLimit(image, 0.99f); });
}
BENCHMARK(BM_ClipMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// Levels 0 to 10 each get a colour, from {0, 0.5, 1} to {1, 0.5, 0}. Both lists are built before
// the timed passes and only referred to by the lambda.
void BM_IntensityZones(benchmark::State& state) {
    std::vector<VXZoneColor> colors;
    std::vector<int> levels;
    for (int i = 0; i < 11; ++i) {
        colors.push_back({float(i) / 10, 0.5f, 1 - float(i) / 10});
        levels.push_back(i);
    }
    runOverlay(state, [&](VXImage& image) { VXShowMaskEffect::showIntensityLevels(image, levels, colors); });
}
BENCHMARK(BM_IntensityZones)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
