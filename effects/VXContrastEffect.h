#pragma once
// Contrast of the RAW Processing group: red, green and blue stretched about
// 0.5 by a gain from the slider (−100 → 0.6, 0 → 1, 100 → 1.6) and clamped to
// 0 … 1, alpha clamped. Runs on both chains; with the group switched off it
// passes its input on. Its output also replaces "VXRawPreprocessedPixels".

#include "effects/VXCatalogueEffect.h"

class VXContrastEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXContrastEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kContrast };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
