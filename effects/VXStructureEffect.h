#pragma once
// Local contrast: a guided filter with a large radius gives a smooth base;
// the detail above it is amplified (Amount above 50) or reduced (below 50),
// with Protection sparing bright areas. Amount 50 changes nothing. The
// thumbnail chain passes its input on unchanged.

#include "effects/VXCatalogueEffect.h"

class VXStructureEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXStructureEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kRadius, kProtection };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    // The base's filter radius for a Radius value (0 to 100).
    static float filterRadius(float radius);
    // The detail gain for an Amount value (0 to 100): 0 at 0, 1 at 50, 4 at 100.
    static float gain(float amount);
};
