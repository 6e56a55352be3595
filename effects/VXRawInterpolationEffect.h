#pragma once
// Re-demosaics a RAW layer's input from its sensor colour planes and leaves
// the result in the preprocessor's cache under "VXRawInterpolatedPixels".
// The thumbnail chain passes its input on. No layer builds it.

#include "effects/VXCatalogueEffect.h"

inline constexpr const char VXRawInterpolatedPixelsKey[] = "VXRawInterpolatedPixels";

class VXRawInterpolationEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXRawInterpolationEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // Amount / 100; the processing does not read it.
    float amount() const { return valueAt(kAmount) * 0.01f; }
};
