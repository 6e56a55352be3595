#pragma once
// Lifts (positive) or deepens (negative) the shadows, chosen by a mask of how
// much darker than the photograph's mean luma each point is. Only the luma
// changes: the output keeps the input's hue and saturation, limited to 0…1,
// with alpha 1. No layer builds it.

#include "effects/VXToneRangeEffect.h"

class VXShadowsEffect : public VXToneRangeEffect {
public:
    static constexpr const char* kClassName = "VXShadowsEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kShadows };
    ParameterList defaultParameters() override;
    VXAlternateView alternateEffect() override { return VXAlternateView::ShadowClipping; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
