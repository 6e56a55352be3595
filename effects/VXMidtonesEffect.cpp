/*
 * Supplies one slider and hands its value to the shared tone-range code with the midtones range
 * selected.
 */
#include "effects/VXMidtonesEffect.h"

VXEffect::ParameterList VXMidtonesEffect::defaultParameters() {
    // With no header row, the slider sits at position 0.
    return {slider(kClassName, "Midtones", "midtones", -100, 100, 0)};
}

void VXMidtonesEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    processRange(input, output, thumbnail, preprocessor, valueAt(kMidtones), Range::Midtones);
}
