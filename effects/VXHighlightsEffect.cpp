/*
 * Supplies one slider and hands its value to the shared tone-range code with the highlights range
 * selected.
 */
#include "effects/VXHighlightsEffect.h"

VXEffect::ParameterList VXHighlightsEffect::defaultParameters() {
    // The empty header takes position 0, so kHighlights reads position 1.
    return {header(""), slider(kClassName, "Highlights", "highlights", -100, 100, 0)};
}

void VXHighlightsEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    processRange(input, output, thumbnail, preprocessor, valueAt(kHighlights), Range::Highlights);
}
