#pragma once
// "Fine": the main block-matching noise reduction of the whole image. A
// self-guided filter of the photograph gives the guide on whose luma similar
// blocks are matched; red, green and blue are filtered. Below 90 % preview
// scale part of the input shows through (VXZoomFade.h). Amount 0 is never run;
// the thumbnail chain passes its input on unchanged. The output's alpha is
// whatever the output buffer held.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kFine };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The denoiser's strength: (Fine × 0.01)^1.5.
    float amount() const { return strength(valueAt(kFine)); }
    static float strength(float value);
};
