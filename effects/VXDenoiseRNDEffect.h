#pragma once
// Noise reduction by the joint-RGB block-matching denoiser, with Amount / 100
// as its coefficient threshold. "Scale", "Smooth" and "OrgGuidance" are kept
// for archives and not used. Whenever the denoiser does not run (Amount 0,
// the thumbnail chain) the output is the input. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXDenoiseRNDEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseRNDEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kScale, kSmooth, kOrgGuidance };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
