#pragma once
// A stand-in effect catalogue for engine tests: the group and effect class
// names that layers are built from, with small instrumented effects that
// count their runs and transform pixels so that the order and the inputs of
// the runs show in the result.
//
//   VXDenoiseGroup              StubEffect0, StubEffect1
//   VXStructureAndDetailsGroup  StubEffect2 .. StubEffect5 (four effects)
//   VXDetailsGroup              StubEffect6, StubEffect7
//   VXHMSFilterGroup            StubEffect8
//   VXFinalGroup                VXFinalEffect (opacity, blend mode; never skipped)
//   VXWhiteBalanceGroup         VXWhiteBalanceEffect
//   VXRawDenoiseGroup           StubEffect9
//
// Every stub effect has one slider "Amount" (0 to 100, default 0) with the
// identifier "<class>_amount"; at 0 it leaves the pixels as they are.

#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXFinalEffectInterface.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"
#include "engine/VXWhiteBalanceEffectInterface.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace stub_catalogue {

// Runs of every stub effect of the process (both chains).
inline std::atomic<long>& totalRuns() {
    static std::atomic<long> runs{0};
    return runs;
}

// Behaviours of real effects that the cache must cope with, off unless a test
// turns them on (process-wide; the cache's differential test does):
//   StubEffect1, 3, 6   keep their output as the alternate image, with a copy
//                       of its pixels as they were written;
//   StubEffect2, 4, 7, 9  leave the output untouched at amounts divisible by 3
//                       (a pass-through, as in place).
struct Quirks {
    std::atomic<bool> on{false};
    static bool keepsOutput(int n) { return n == 1 || n == 3 || n == 6; }
    static bool leavesOutputAt(int n, float amount) {
        return (n == 2 || n == 4 || n == 7 || n == 9) && amount != 0 && int(amount) % 3 == 0;
    }
};
inline Quirks& quirks() {
    static Quirks q;
    return q;
}

// The instrumentation shared by the stubs.
class InstrumentedEffect : public VXEffect {
public:
    std::atomic<int> runs{0};
    std::atomic<int> prepareCount{0};
    std::atomic<bool> refuseBypass{false};
    std::atomic<std::int64_t> work{10};
    const VXImage* lastInput = nullptr;
    const VXImage* lastOutput = nullptr;
    const VXImage* lastThumbnail = nullptr;

    bool bypassOnDefaultParametersForCamData(const CamData&) override { return !refuseBypass; }
    void prepareForCamData(const CamData&) override { ++prepareCount; }
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>&, VXPreprocessor&) override { return work; }

    float amount() const { return parameters().empty() ? 0.f : parameters().front()->value(); }

    // The pixels of the alternate image when the effect kept it (image-processing queue).
    std::shared_ptr<VXImage> alternateSnapshot;

protected:
    void count(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
               const std::shared_ptr<VXImage>& thumbnail) {
        ++runs;
        ++totalRuns();
        lastInput = input.get();
        lastOutput = output.get();
        lastThumbnail = thumbnail.get();
    }
    // out = in × (1 + 0.013 a) + 0.0007 (salt + 1) a on red, green and blue;
    // affine maps with different offsets do not commute, so order shows.
    static void transform(const VXImage& input, VXImage& output, float a, int salt) {
        const std::size_t n = input.imageWidth() * input.imageHeight();
        if (output.imageWidth() * output.imageHeight() != n || !input.data() || !output.data()) return;
        const float gain = 1.f + 0.013f * a;
        const float offset = 0.0007f * float(salt + 1) * a;
        const float* in = input.data();
        float* out = output.data();
        for (std::size_t i = 0; i < n; ++i) {
            out[4 * i] = in[4 * i];
            for (int c = 1; c < 4; ++c) out[4 * i + c] = in[4 * i + c] * gain + offset;
        }
    }
};

template <int N>
class StubEffect : public InstrumentedEffect {
public:
    static std::string className_() { return "StubEffect" + std::to_string(N); }
    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Amount", 0, 100, 0, className_() + "_amount")};
    }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) override {
        count(input, output, thumbnail);
        if (!input || !output) return;
        const bool quirky = quirks().on.load();
        if (quirky && Quirks::leavesOutputAt(N, amount())) return;
        transform(*input, *output, amount(), N);
        // In place the output is about to change under the next effect; only a
        // buffer of its own can be kept.
        if (quirky && Quirks::keepsOutput(N) && input != output) {
            setAlternateImage(output);
            alternateSnapshot = output->copyWithZone();
        }
    }
};

class VXFinalEffect : public InstrumentedEffect, public VXFinalEffectInterface {
public:
    std::atomic<int> blendModeCalls{0};

    VXFinalEffect() { refuseBypass = true; }
    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Amount", 0, 100, 100, "VXFinalEffect_amount")};
    }
    void setBlendMode(std::int32_t blendMode) override {
        ++blendModeCalls;
        blendMode_.store(blendMode);
        auto parent = this->parent();
        auto self = weak_from_this().lock();
        if (parent && self) parent->childDidChangeState(self, nullptr);
    }
    std::int32_t blendMode() const override { return blendMode_.load(); }

    // out = blend + (in − blend) × opacity, plus 0.01 × mode; without a blend
    // image of the same size the blend is black.
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override {
        count(input, output, thumbnail);
        if (!input || !output || !input->data() || !output->data()) return;
        const std::size_t n = input->imageWidth() * input->imageHeight();
        if (output->imageWidth() * output->imageHeight() != n) return;
        const auto& blend = preprocessor.blendImage();
        const bool useBlend = blend && blend->data() && blend->imageWidth() * blend->imageHeight() == n;
        const float o = amount() / 100.f;
        const float shift = 0.01f * float(blendMode());
        const float* in = input->data();
        float* out = output->data();
        for (std::size_t i = 0; i < n; ++i) {
            out[4 * i] = in[4 * i];
            for (int c = 1; c < 4; ++c) {
                const float b = useBlend ? blend->data()[4 * i + c] : 0.f;
                out[4 * i + c] = b + (in[4 * i + c] - b) * o + shift;
            }
        }
    }

private:
    std::atomic<std::int32_t> blendMode_{0};
};

class VXWhiteBalanceEffect : public InstrumentedEffect, public VXWhiteBalanceEffectInterface {
public:
    std::shared_ptr<VXImage> histogramImage;
    std::atomic<int> histogramCalls{0};

    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Temperature", -100, 100, 0, "VXWhiteBalanceEffect_temperature"),
                VXParameter::parameterWithName("Tint", -100, 100, 0, "VXWhiteBalanceEffect_tint")};
    }
    void setHistogramImage(std::shared_ptr<VXImage> image) override {
        ++histogramCalls;
        histogramImage = std::move(image);
    }
    std::shared_ptr<VXParameter> getRealTemperatureParameter() override {
        auto p = parameters().front()->copyWithZone();
        const float v = p->value();
        p->setValue(v < 0 ? 6500 + 45 * v : 6500 + 135 * v);
        return p;
    }
    std::shared_ptr<VXParameter> getRealTintParameter() override { return parameters()[1]->copyWithZone(); }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) override {
        count(input, output, thumbnail);
        if (input && output) transform(*input, *output, parameters()[0]->value() + 0.5f * parameters()[1]->value(), 42);
    }
};

template <class... Effects>
class StubGroup : public VXGroup {
public:
    explicit StubGroup(std::string name = "Stub") : name_(std::move(name)) {}
    std::string nameKey() const override { return name_; }
    EffectList defaultEffects() override { return {std::make_shared<Effects>()...}; }

private:
    std::string name_;
};

#define STUB_GROUP(Name, Title, ...)                           \
    class Name : public StubGroup<__VA_ARGS__> {               \
    public:                                                    \
        Name() : StubGroup(Title) {}                           \
    };
STUB_GROUP(VXDenoiseGroup, "Noise Reduction", StubEffect<0>, StubEffect<1>)
STUB_GROUP(VXStructureAndDetailsGroup, "Structure", StubEffect<2>, StubEffect<3>, StubEffect<4>, StubEffect<5>)
STUB_GROUP(VXDetailsGroup, "Details", StubEffect<6>, StubEffect<7>)
STUB_GROUP(VXHMSFilterGroup, "Tone", StubEffect<8>)
STUB_GROUP(VXFinalGroup, "Overall Opacity", VXFinalEffect)
STUB_GROUP(VXWhiteBalanceGroup, "White Balance", VXWhiteBalanceEffect)
STUB_GROUP(VXRawDenoiseGroup, "RAW Noise Reduction", StubEffect<9>)
#undef STUB_GROUP

template <int... N>
inline void registerStubEffects(std::integer_sequence<int, N...>) {
    (VXEngineClasses::registerEffectClass<StubEffect<N>>(StubEffect<N>::className_()), ...);
}

// Registers the engine's classes and the stub catalogue, once.
inline void registerStubCatalogue() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();
        registerStubEffects(std::make_integer_sequence<int, 10>());
        VXEngineClasses::registerEffectClass<VXFinalEffect>("VXFinalEffect");
        VXEngineClasses::registerEffectClass<VXWhiteBalanceEffect>("VXWhiteBalanceEffect");
        VXEngineClasses::registerGroupClass<VXDenoiseGroup>("VXDenoiseGroup");
        VXEngineClasses::registerGroupClass<VXStructureAndDetailsGroup>("VXStructureAndDetailsGroup");
        VXEngineClasses::registerGroupClass<VXDetailsGroup>("VXDetailsGroup");
        VXEngineClasses::registerGroupClass<VXHMSFilterGroup>("VXHMSFilterGroup");
        VXEngineClasses::registerGroupClass<VXFinalGroup>("VXFinalGroup");
        VXEngineClasses::registerGroupClass<VXWhiteBalanceGroup>("VXWhiteBalanceGroup");
        VXEngineClasses::registerGroupClass<VXRawDenoiseGroup>("VXRawDenoiseGroup");
    });
}

// The instrumented effect at a position of a chain.
inline InstrumentedEffect& effectAt(const std::vector<std::shared_ptr<VXGroup>>& groups, std::size_t g,
                                    std::size_t e) {
    return dynamic_cast<InstrumentedEffect&>(*groups.at(g)->effects().at(e));
}

}  // namespace stub_catalogue
