#pragma once
// Colour contrast: stretches the colours around three tone anchors (shadow,
// mid-grey, highlight) and keeps only the resulting saturation, so hue and
// brightness stay the input's. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXColorContrastEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXColorContrastEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kColorContrast };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // One pixel's colour for the contrast factor k (1 + 0.7·v/100).
    static void contrastPixel(const float* in, float* out, float k);
};
