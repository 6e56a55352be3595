#pragma once
// Luma sharpening limited to edges: the detail against a Gaussian blur raises
// the luma where the edge mask is set. While "Amount" is 0 the other sliders
// are inactive and the effect is bypassed. While the last slider
// ("SmoothMask", which changes nothing in the result) is dragged, the
// alternate image shows the edge mask. No layer builds it.

#include "effects/VXCatalogueEffect.h"

#include <atomic>

class VXSharpenEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXSharpenEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kRadius, kMasking, kSmoothMask };
    ParameterList defaultParameters() override;
    bool isParameterActive(const std::shared_ptr<VXParameter>& parameter) override;
    void keepAlternateImageForParameter(const std::shared_ptr<VXParameter>& parameter) override;
    VXAlternateView alternateEffect() override { return VXAlternateView::EffectImage; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    static float amount(float v) { return 0.16f * v; }
    static float radius(float v) {
        const float u = v * 0.01f;
        return u <= 0.5f ? 0.2f * u + 0.5f : 1.8f * (u - 0.5f) + 0.6f;
    }
    static float masking(float v) {
        const float u = v * 0.01f;
        return u <= 0.5f ? 0.7f * u : 1.3f * (u - 0.5f) + 0.35f;
    }

private:
    std::atomic<bool> keepAlternateImage_{false};
};
