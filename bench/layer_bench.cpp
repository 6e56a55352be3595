// A slider drag through one layer: 200 value changes of the second of four
// effects on a 2 MP image (1732 × 1155), each followed by a preview render,
// through the effect cache (kRenderThroughCaches) and without it (kRenderWithoutCaches).
// Figures: "effect_runs" (effects run in the whole drag), "runs_per_step",
// and wall time for the drag.
#include <benchmark/benchmark.h>

#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXPreprocessor.h"
#include "platform/MainQueue.h"
#include "platform/Parallel.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr std::uint64_t kWidth = 1732, kHeight = 1155;
constexpr int kSteps = 200;

// Atomic because the effects count their runs while rendering on the image processing queue, and
// drag() reads the total from the benchmark's thread.
std::atomic<long> g_runs{0};

// A pointwise gain and offset over the colour channels, in row bands.
template <int N>
class DragEffect : public VXEffect {
public:
    ParameterList defaultParameters() override {
        // N goes into the key, so the four effects have distinct ones, such as DragEffect1_amount.
        return {VXParameter::parameterWithName("Amount", 0, 100, 0, "DragEffect" + std::to_string(N) + "_amount")};
    }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>&, VXPreprocessor&) override {
        // Counted before the rows are split up, so one call adds one however many threads share
        // it.
        ++g_runs;
        // An amount of 10 gives a gain of 1.1. The offset depends on N, so the four effects don't
        // all compute the same thing.
        const float gain = 1.f + 0.01f * parameters().front()->value();
        const float offset = 0.001f * float(N + 1);
        const std::size_t w = input->imageWidth();
        const float* in = input->data();
        float* out = output->data();
        // Each row writes only its own pixels, so the rows can run in any order without locks.
        vx::parallelRows(input->imageHeight(), [&](std::size_t y) {
            for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
                out[4 * i] = in[4 * i];
                for (int c = 1; c < 4; ++c) out[4 * i + c] = in[4 * i + c] * gain + offset;
            }
        });
    }
};

class DragGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Drag"; }
    EffectList defaultEffects() override {
        return {std::make_shared<DragEffect<0>>(), std::make_shared<DragEffect<1>>(),
                std::make_shared<DragEffect<2>>(), std::make_shared<DragEffect<3>>()};
    }
};

void registerDragChain() {
    // The static initialiser registers the classes once, however many times drag() is called.
    static const bool once = [] {
        registerEngineClasses();
        VXEngineClasses::registerEffectClass<DragEffect<0>>("DragEffect0");
        VXEngineClasses::registerEffectClass<DragEffect<1>>("DragEffect1");
        VXEngineClasses::registerEffectClass<DragEffect<2>>("DragEffect2");
        VXEngineClasses::registerEffectClass<DragEffect<3>>("DragEffect3");
        VXEngineClasses::registerGroupClass<DragGroup>("DragGroup");
        return true;
    }();
    (void)once;
}

// Each iteration builds a layer and renders it once with the timer paused, then times the 200
// steps. Both policies run this same code, so their figures differ only through the policy.
void drag(benchmark::State& state, VXLayer::CachePolicy policy) {
    registerDragChain();
    auto queue = VXLayerController::imageProcessingQueue();
    long runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new layer each time, so nothing cached in the previous iteration's layer can save work
        // in this one.
        auto layer = VXLayer::initWithGroups({std::make_shared<DragGroup>()});
        layer->setCachePolicy(policy);
        auto& parameters = layer->groups()[0]->parameters();
        for (const auto& p : parameters) p->setValue(10);
        auto input = std::make_shared<VXImage>(kWidth, kHeight);
        queue->sync([&] {
            layer->setInputImage(input, nullptr, {double(kWidth), double(kHeight)},
                                 vx::Rect(0, 0, double(kWidth), double(kHeight)));
            std::shared_ptr<VXImage> out;
            layer->prepareForProcess();
            layer->getOutputImage(out, nullptr);
        });
        // Finishes what the first render left on the main queue before the count is read, so that
        // neither the time nor the runs of the setup enter the drag.
        vx::MainQueue::runUntilIdle();
        const long before = g_runs.load();
        state.ResumeTiming();

        for (int step = 0; step < kSteps; ++step) {
            // Goes from 20 to 69 and starts again, four times in 200 steps. Neighbouring steps
            // always differ, and the first differs from the initial 10, so no step sets the value
            // already there.
            parameters[1]->setValue(20.f + float(step % 50));
            queue->sync([&] {
                std::shared_ptr<VXImage> out;
                layer->prepareForProcess();
                layer->getOutputImage(out, nullptr);
                benchmark::DoNotOptimize(out);
            });
            // Timed on purpose as part of the step: work posted to the main queue is done before
            // the next value is set.
            vx::MainQueue::runUntilIdle();
        }

        state.PauseTiming();
        runs += g_runs.load() - before;
        // The timer must be running again when the loop ends, because the library stops it there.
        state.ResumeTiming();
    }
    state.counters["effect_runs"] = double(runs) / double(state.iterations());
    // If all four effects ran at every step, effect_runs would be 800 and this figure 4; effects
    // that are skipped bring both down.
    state.counters["runs_per_step"] = double(runs) / double(state.iterations()) / kSteps;
}

void BM_SliderDragThroughCache(benchmark::State& state) { drag(state, VXLayer::kRenderThroughCaches); }
void BM_SliderDragWithoutCache(benchmark::State& state) { drag(state, VXLayer::kRenderWithoutCaches); }

BENCHMARK(BM_SliderDragThroughCache)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SliderDragWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
