#pragma once
// Smooths the flat areas of the photograph (sky, walls, smooth backgrounds)
// and leaves textured areas alone: a guided filter smooths, the flat-area
// kernel finds where, and the result is blended in through the softened
// flat-area mask. Area 0 changes nothing, whatever the Strength. The output's
// alpha is the hard 0/1 flat-area mask. The thumbnail chain passes its input
// on unchanged.

#include "effects/VXCatalogueEffect.h"

class VXSmoothAreaEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXSmoothAreaEffect";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kSmoothingHeader, kArea, kStrength };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The smoothing scale for a Strength value: 0.1 at 0, 1 at 50, 3 at 100.
    static float smoothingScale(float strength);
    // The guided filter's radius and eps for a Strength value.
    static float filterRadius(float strength) { return 21.196802f * smoothingScale(strength); }
    static float filterEps(float strength) { return 0.0208f * smoothingScale(strength); }
    // The flat-area kernel's luma tolerance for an Area value.
    static float tolerance(float area) { return area * 0.01f * 0.001f; }
};
