// The controller's render road on its own: one preview request served for a
// stack of four layers at 1920 × 1080, and one full-size render of a 24 MP
// photograph with the peak resident memory it reaches. The effects are
// pointwise stand-ins, so the figures show the road's own cost (copies,
// feeding, overlays) plus light per-pixel work; render_bench gives the same
// figures for a real photograph through the real effects.

#include <benchmark/benchmark.h>

#include "BenchMemory.h"

#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXFinalEffectInterface.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreprocessor.h"
#include "platform/MainQueue.h"
#include "platform/Parallel.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

// out = in × gain + offset on the colour channels; never skipped.
template <int N>
class BenchEffect : public VXEffect {
public:
    // The number keeps the three instances apart, both as registered class names and as the prefix
    // of each parameter identifier, such as BenchEffect2_amount.
    static std::string name() { return "BenchEffect" + std::to_string(N); }
    ParameterList defaultParameters() override {
        // processImage does not read this amount: moving it marks a change for the controller,
        // while the per-pixel work stays the same at any value.
        return {VXParameter::parameterWithName("Amount", 0, 100, 0, name() + "_amount")};
    }
    bool bypassOnDefaultParametersForCamData(const CamData&) override { return false; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>&, VXPreprocessor&) override {
        // A missing image or buffer leaves the output untouched. The sizes are not compared, so
        // the output must hold at least as many pixels as the input.
        if (!input || !output || !input->data() || !output->data()) return;
        // For N = 2 the gain is 1.002 and the offset 0.001, so 0.5 becomes 0.502; for N = 0 the
        // values pass through unchanged, yet each pixel is still read and written.
        const float gain = 1.f + 0.001f * float(N);
        const float offset = 0.0005f * float(N);
        const std::size_t w = input->imageWidth();
        const float* in = input->data();
        float* out = output->data();
        // Rows are packed without padding: row y covers pixels y * w up to (y + 1) * w. Each row
        // writes only its own pixels, so rows can run in parallel without locking.
        vx::parallelRows(input->imageHeight(), [&](std::size_t y) {
            for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
                // Alpha comes first in each pixel and is copied as it is; the colour channels are
                // samples 1 to 3.
                out[4 * i] = in[4 * i];
                for (int c = 1; c < 4; ++c) out[4 * i + c] = in[4 * i + c] * gain + offset;
            }
        });
    }
};

// Blends the input over the blend image by the opacity.
class BenchFinalEffect : public VXEffect, public VXFinalEffectInterface {
public:
    ParameterList defaultParameters() override {
        // processImage takes the opacity from the front of the parameter list, so this one has to
        // stay first. At the default of 100 the output equals the input, whatever lies below.
        return {VXParameter::parameterWithName("Opacity", 0, 100, 100, "BenchFinal_opacity")};
    }
    bool bypassOnDefaultParametersForCamData(const CamData&) override { return false; }
    // The mode is only stored and handed back; the blend below is the same for every mode.
    void setBlendMode(std::int32_t blendMode) override { blendMode_ = blendMode; }
    std::int32_t blendMode() const override { return blendMode_; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) override {
        if (!input || !output || !input->data() || !output->data()) return;
        const std::size_t w = input->imageWidth();
        const auto& blend = preprocessor.blendImage();
        // A blend image of another size would be read at the wrong pixels or past its end, so it
        // counts as absent and the input is blended over zero instead.
        const bool useBlend = blend && blend->data() && blend->imageWidth() == w &&
                              blend->imageHeight() == input->imageHeight();
        // Read once before the rows start, so a slider moved during the render cannot give rows of
        // one image different opacities.
        const float o = parameters().front()->value() / 100.f;
        const float* in = input->data();
        float* out = output->data();
        vx::parallelRows(input->imageHeight(), [&](std::size_t y) {
            for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
                out[4 * i] = in[4 * i];
                for (int c = 1; c < 4; ++c) {
                    const float b = useBlend ? blend->data()[4 * i + c] : 0.f;
                    // With b = 0.4, an input of 0.8 and an opacity of 25, the result is 0.4 + 0.4
                    // * 0.25 = 0.5.
                    out[4 * i + c] = b + (in[4 * i + c] - b) * o;
                }
            }
        });
    }

private:
    // Atomic, so that setting and reading the mode on different threads is no data race.
    std::atomic<std::int32_t> blendMode_{0};
};

template <class... Effects>
class BenchGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Bench"; }
    // The pack expands to one new effect per listed type, in that order, so groups never share an
    // effect; an empty pack gives an empty list.
    EffectList defaultEffects() override { return {std::make_shared<Effects>()...}; }
};
class BenchDenoiseGroup : public BenchGroup<BenchEffect<0>, BenchEffect<1>> {};
class BenchStructureGroup : public BenchGroup<BenchEffect<2>> {};
class BenchEmptyGroup : public BenchGroup<> {};
class BenchFinalGroup : public BenchGroup<BenchFinalEffect> {};

// The standard layer's group names, backed by the stand-ins: three effects and
// the blend per layer.
void registerBenchCatalogue() {
    // Every benchmark comes through here by way of stackOfFour; the static's initialiser runs the
    // registrations on the first call only.
    static const bool once = [] {
        registerEngineClasses();
        VXEngineClasses::registerEffectClass<BenchEffect<0>>(BenchEffect<0>::name());
        VXEngineClasses::registerEffectClass<BenchEffect<1>>(BenchEffect<1>::name());
        VXEngineClasses::registerEffectClass<BenchEffect<2>>(BenchEffect<2>::name());
        VXEngineClasses::registerEffectClass<BenchFinalEffect>("VXFinalEffect");
        VXEngineClasses::registerGroupClass<BenchDenoiseGroup>("VXDenoiseGroup");
        VXEngineClasses::registerGroupClass<BenchStructureGroup>("VXStructureAndDetailsGroup");
        VXEngineClasses::registerGroupClass<BenchEmptyGroup>("VXDetailsGroup");
        VXEngineClasses::registerGroupClass<BenchEmptyGroup>("VXHMSFilterGroup");
        VXEngineClasses::registerGroupClass<BenchFinalGroup>("VXFinalGroup");
        return true;
    }();
    (void)once;
}

std::shared_ptr<VXImage> photograph(std::uint64_t w, std::uint64_t h) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    // A ramp from 0.2 to just under 0.7 that restarts every 251 samples. As 251 is no multiple of
    // 4, the restarts shift across the channels; alpha takes ramp values too.
    for (std::uint64_t i = 0; i < w * h * 4; ++i) p[i] = 0.2f + 0.5f * float(i % 251) / 251.f;
    return image;
}

std::shared_ptr<VXLayerController> stackOfFour(std::uint64_t w, std::uint64_t h) {
    registerBenchCatalogue();
    auto controller = VXLayerController::create();
    controller->setImage(photograph(w, h));
    while (controller->layers().size() < 4) controller->addLayerAboveLayer(controller->layers().back());
    VXLayerCoordinator::activateLayer(controller->layers().back());
    // Drains what the set-up posted, so that it does not run inside a benchmark's timed loop.
    vx::MainQueue::runUntilIdle();
    return controller;
}

void serveOne(VXLayerController& controller) {
    // The callback holds a reference to this local, so the function must not return before the
    // callback has run.
    bool answered = false;
    controller.getOutputImages([&](std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) {
        benchmark::DoNotOptimize(image);
        answered = true;
    });
    while (!answered) {
        // The empty block waits for work already on the processing queue; the main-queue turn
        // after it delivers what that work posted. Both repeat until the answer arrives.
        VXLayerController::imageProcessingQueue()->sync([] {});
        vx::MainQueue::runUntilIdle();
    }
}

// A new process rectangle drops every cache: all four layers render.
void BM_PreviewFourLayers1920x1080(benchmark::State& state) {
    auto controller = stackOfFour(3840, 2160);
    for (auto _ : state) {
        controller->setProcessRect(vx::Rect(0, 0, 3840, 2160), vx::Size(1920, 1080));
        serveOne(*controller);
    }
    state.counters["megapixels"] = 1920.0 * 1080.0 / 1e6;
}

// The cut alone (high-quality warp of the 8 MP photograph to 1920 × 1080).
void BM_ProcessRectCut(benchmark::State& state) {
    auto controller = stackOfFour(3840, 2160);
    for (auto _ : state) {
        controller->setProcessRect(vx::Rect(0, 0, 3840, 2160), vx::Size(1920, 1080));
        // No output is requested here; the wait makes the iteration last until the queued cut is
        // done, not merely posted.
        VXLayerController::imageProcessingQueue()->sync([] {});
    }
}

// A change in the active layer's last effect: the layers below answer from their caches.
void BM_PreviewAfterAChangeToTheActiveLayer(benchmark::State& state) {
    auto controller = stackOfFour(3840, 2160);
    controller->setProcessRect(vx::Rect(0, 0, 3840, 2160), vx::Size(1920, 1080));
    // Served once before timing, so that the lower layers' caches are already filled in the first
    // iteration.
    serveOne(*controller);
    auto parameter = controller->layers().back()->groups()[1]->parameters()[0];
    int step = 0;
    for (auto _ : state) {
        // Runs 1, 2, up to 99, then 0 and round again, so each value differs from the one before
        // and counts as a change.
        parameter->setValue(float(++step % 100));
        vx::MainQueue::runUntilIdle();
        serveOne(*controller);
    }
}

void BM_FullSize24MP(benchmark::State& state) {
    auto controller = stackOfFour(6000, 4000);
    // Taken after the stack is built, so the growth leaves out the photograph and the set-up. A
    // peak never falls: growth shows only where the render exceeds everything the process reached
    // earlier.
    const double before = peakResidentMB();
    for (auto _ : state) {
        std::shared_ptr<VXImage> image;
        if (!controller->getFullsizeOutputImage(image, nullptr)) state.SkipWithError("no full-size image");
        benchmark::DoNotOptimize(image);
        // Released before the main queue is drained and the next render starts, so two full-size
        // results are not held at once.
        image.reset();
        vx::MainQueue::runUntilIdle();
    }
    // Four floats make 16 bytes a pixel: 384,000,000 bytes, about 366 MB, a yardstick for the
    // peak.
    const double photoMB = 6000.0 * 4000.0 * 16.0 / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakResidentMB();
    state.counters["peak_growth_MB"] = peakResidentMB() - before;
    state.counters["photo_MB"] = photoMB;
}

// Wall time is the measure, because the rendering happens largely on other threads, which this
// thread's processor time would miss.
BENCHMARK(BM_PreviewFourLayers1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ProcessRectCut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PreviewAfterAChangeToTheActiveLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// A fixed count keeps the run short with 24 MP renders.
BENCHMARK(BM_FullSize24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
