#pragma once
// Adaptive brightness: lifts (or, on the inverted colours, lowers) the
// photograph by a power of its guided-filter luma base, so dark regions move
// more than bright ones. "Adaptive" 0 leaves the colours, limited to 0…1,
// whatever the other two sliders say. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXDynBrightnessEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDynBrightnessEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAdaptive, kContrast, kSoftness };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The guided filter's eps term ("Contrast") and radius term ("Softness").
    static float contrastTerm(float v) {
        const float u = v * 0.01f;
        return u <= 0.5f ? 1.998f * u + 0.001f : 2.f * (u - 0.5f) + 1.f;
    }
    static float softnessTerm(float v) {
        const float u = v * 0.01f;
        return u <= 0.5f ? 2.f * u : 2.f * (u - 0.5f) + 1.f;
    }
};
