#pragma once
// "Coarse": removes the blotchy, low-frequency part of luminance noise. A
// strong edge-preserving smoothing gives a base; the detail above it has its
// luma denoised and is added back. Below 90 % preview scale part of the input
// shows through (VXZoomFade.h). The output's alpha is 1. Amount 0 is never
// run; the thumbnail chain passes its input on unchanged.
//
// In the standard stack the effect brings the "Luminance" header above its
// slider. The RAW noise-reduction group hides it (setSeparatorHidden before
// the parameters are first asked for), since the RAW luminance effect before
// it shows that header. The value is found by its identifier, so an engine
// copy of a RAW-stack effect (one entry, header flag not carried) reads it too.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseCoarseEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseCoarseEffect";
    static constexpr const char* kAmountIdentifier = "VXDenoiseCoarseEffect_Amount";

    bool isSeparatorHidden() const { return separatorHidden_; }
    // Takes effect only before the parameters are built.
    void setSeparatorHidden(bool hidden) { separatorHidden_ = hidden; }

    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The denoiser's strength: (Coarse × 0.01)^1.5.
    float amount() const;

private:
    bool separatorHidden_ = false;
};
