#pragma once
// Colour (chroma) noise reduction of an ordinary photograph, the first effect
// of the standard noise-reduction group. The chroma is denoised at 0.3 of the
// size and optionally smoothed; along edges (edge strength of 1/30 or more)
// the input's colours stay. The result is also left in the preprocessor's
// cache under VXDenoisedColorPixelsKey for the tonal filter. Both values 0:
// never run. The thumbnail chain passes its input on unchanged and leaves the
// cache alone. The output's alpha is whatever the output buffer held.
//
// The RAW colour effect shares the identifiers, so colour amounts move
// between the two stacks with presets and copied settings.

#include "effects/VXCatalogueEffect.h"

class VXRawDenoiseColorEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXRawDenoiseColorEffect";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kColorHeader, kAmount, kSmooth };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // Amount × 0.01, the chroma denoiser's strength.
    float amountColor() const { return valueAt(kAmount) * 0.01f; }
    // Smooth × 0.02, the chroma smoothing.
    float amountSmooth() const { return valueAt(kSmooth) * 0.02f; }
    // No channel view is shown.
    int showChannels() const { return 0; }

    // Edge values from this one up keep the input's colours exactly.
    static constexpr float kEdgeScale = 30.f;
    static constexpr std::int32_t kEdgeRadius = 8;
};
