#pragma once
// Automatic levels: the per-channel extremes of a median-filtered 512 × 512
// sample of the photograph stretch the luma ("Luma") and each channel
// ("Color") to the full range. Nothing is clamped; a uniform photograph
// divides by ranges of 0.00001. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXAutoCorrectEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXAutoCorrectEffect";
    static constexpr int kGridSize = 512;

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kLuma, kColor, kRadius };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    float amountLuma() const { return valueAt(kLuma) * 0.01f; }
    float amountColor() const { return valueAt(kColor) * 0.01f; }
    float radius() const {
        const float u = valueAt(kRadius) * 0.01f;
        return u <= 0.5f ? 0.5f : 0.5f + 3.f * (u - 0.5f);
    }
};
