#pragma once
// The second soft-contrast design. A positive value yields the grey-centred
// detail layer of the photograph (input minus its box blur, plus 0.5), not a
// contrast-enhanced photograph: that is how the design was left. Zero or a
// negative value overlays the inverted photograph with its guided-filter base
// and takes only the luma of the result. No layer builds it.

#include "effects/VXCatalogueEffect.h"

class VXSoftContrastNewEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXSoftContrastNewEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kSmart };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
