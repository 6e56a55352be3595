#pragma once
// Mid-tone local contrast: the photograph overlaid with its grey detail
// layer where that layer is neither very dark nor very bright, with optional
// protection of bright areas. "Clarity" 0 returns the input, whatever the
// protection. No group lists it; only archives bring it back.

#include "effects/VXCatalogueEffect.h"

class VXClarityEffect : public VXCatalogueEffect {
public:
    static constexpr const char* kClassName = "VXClarityEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kClarity, kProtection };
    ParameterList defaultParameters() override;
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
