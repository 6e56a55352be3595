#pragma once
// Colour noise reduction of a camera RAW layer, on the sensor's colour
// planes: each plane is split into a smooth base and a detail layer, the
// detail is block-matched on a luma guide of the same sites, the planes may be
// smoothed further, and the result is demosaiced again. Only its chroma is
// kept; the luma comes from the unfiltered input (its demosaic, when the
// colour-filter pattern is known). The output also goes to the scratch image
// "VXDenoisedColorPixels".
//
// It works on full-resolution cuts only: below 100 % it passes its input on
// (still filling the scratch image and the progress). The thumbnail chain
// passes its input on and leaves the scratch image alone. Whatever cannot be
// allocated leaves the output equal to the input, never half made.
//
// The identifiers are those of the standard colour effect, so presets and
// copied settings move the colour amounts between the two stacks.

#include "effects/VXCatalogueEffect.h"

#include <cstdint>

class VXRawDenoiseColorOrgEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXRawDenoiseColorOrgEffect";
    static constexpr const char* kAmountIdentifier = "VXRawDenoiseColorEffect_AmountColor";
    static constexpr const char* kSmoothIdentifier = "VXRawDenoiseColorEffect_Smooth";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kColorHeader, kAmount, kSmooth };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor& preprocessor) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // Amount × 0.01 and Smooth × 0.02.
    float amountColor() const { return valueAt(kAmount) * 0.01f; }
    float amountSmooth() const { return valueAt(kSmooth) * 0.02f; }
    int showChannels() const { return 0; }

    // Radius of the guided smoothing of the planes: 20 × Smooth × 0.01.
    static float smoothingRadius(float amountSmooth) { return 20.f * amountSmooth * 0.5f; }
    // Strength of the plane denoiser: Amount × 0.006.
    static float planeStrength(float amountColor) { return amountColor * 0.6f; }
};

// The coarse-detail plane denoiser: base = guided filter (radius 10, eps 0.14)
// then five box passes of radius 1; the detail (plane − base + 0.5, clamped)
// is block-matched on the guide plane with the strength and the base is added
// back (clamped to 0 … 1). Returns false with `out` untouched when its scratch
// planes cannot be allocated.
bool denoiseCoarseGray(const float* plane, const float* guide, float* out, std::int32_t width, std::int32_t height,
                       float strength);
