#pragma once
// Exposure of the RAW Processing group: red, green and blue through the
// exposure curve with a gain from the slider (−100 → 0.65, 0 → 1, 100 → 1.5).
// Runs on both chains; with the group switched off it passes its input on.
// Its output also replaces the scratch image "VXRawPreprocessedPixels", which
// so always holds the image as far as it has been developed.

#include "effects/VXCatalogueEffect.h"

class VXExposureEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXExposureEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kExposure };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
    // The clipping view at 0.99 while the slider is dragged.
    VXAlternateView alternateEffect() override { return VXAlternateView::HighlightClipping; }
};
