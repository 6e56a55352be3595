#pragma once
// Colour noise reduction before development: each colour plane is smoothed by
// a guided filter steered by a median-cleaned colourfulness mask, and only the
// chroma of the result is kept (the luma stays the input's). No group lists
// it; only archives bring it back. The thumbnail chain passes its input on.

#include "effects/VXCatalogueEffect.h"

#include <cmath>

class VXDenoiseColorPreprEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXDenoiseColorPreprEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kAmount, kRAmount };
    ParameterList defaultParameters() override;
    std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;

    float amount() const { return std::pow(valueAt(kAmount) * 0.01f, 1.5f); }
    float ramount() const { return valueAt(kRAmount) * 0.01f; }
};
