#pragma once
// Brightens (positive) or darkens (negative) the bright tones, chosen by a ramp over the photograph's own luma range.
// Darkening is a quarter stronger than brightening. No layer builds it.

#include "effects/VXToneRangeEffect.h"

class VXHighlightsEffect : public VXToneRangeEffect {
public:
    static constexpr const char* kClassName = "VXHighlightsEffect";

    // Positions in defaultParameters(), the header row counted: values are read by these names.
    enum Position : std::size_t { kHeader, kHighlights };
    ParameterList defaultParameters() override;
    VXAlternateView alternateEffect() override { return VXAlternateView::HighlightClipping; }
    void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) override;
};
