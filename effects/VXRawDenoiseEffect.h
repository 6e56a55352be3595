#pragma once
// "Primary" luminance noise reduction of a camera RAW layer: each of the
// four sensor colour planes is block-matched on itself, the planes are
// demosaiced again, and the luma of that result replaces the input's luma
// (the input's chroma stays). Runs at every zoom; the thumbnail chain passes
// its input on. The output's alpha is the input's. Whatever cannot be
// allocated leaves the output equal to the input, never half made.

#include "effects/VXCatalogueEffect.h"

class VXRawDenoiseEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXRawDenoiseEffect";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kLuminanceHeader, kPrimary };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor& preprocessor) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // Primary × 0.01.
    float amountLuma() const { return valueAt(kPrimary) * 0.01f; }
    // What the plane denoiser gets: amountLuma × 0.1 (Primary 100 → 0.1).
    static float planeStrength(float amountLuma) { return amountLuma * 0.1f; }
};
