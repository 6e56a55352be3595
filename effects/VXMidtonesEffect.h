#pragma once
// Brightens (positive) or darkens (negative) the middle tones, chosen by a bell around mid-grey of the photograph's own luma range.
// Darkening is a quarter stronger than brightening. No layer builds it.

#include "effects/VXToneRangeEffect.h"

class VXMidtonesEffect : public VXToneRangeEffect {
public:
    static constexpr const char* kClassName = "VXMidtonesEffect";

    // Positions in defaultParameters(): values are read by these names.
    enum Position : std::size_t { kMidtones };
    ParameterList defaultParameters() override;
    VXAlternateView alternateEffect() override { return VXAlternateView::HighlightClipping; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
