#pragma once
// Local ("smart") contrast on a guided-filter base. No layer builds it; only
// archived projects bring it back. Alpha passes through from the input.

#include "effects/VXCatalogueEffect.h"

class VXSoftContrastEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXSoftContrastEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kSmart };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The filter amount for a value: -1.4 at -100, 1.4 at 100, 0 at 0.
    static float amount(float v) { return v == 0.f ? 0.f : (v + 100.f) * 0.0139999995f - 1.4f; }
};
