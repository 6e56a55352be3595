/*
 * Turns the slider into one gain and stretches the whole image with it, after two checks that can
 * each end the pass early.
 */
#include "effects/VXContrastEffect.h"

#include "effects/RawProcessing.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXPreprocessor.h"

VXEffect::ParameterList VXContrastEffect::defaultParameters() {
    // The key is lower case in stored presets and projects.
    return {slider(kClassName, "Contrast", "contrast", -100, 100, 0)};
}

void VXContrastEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                    const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    if (!VXWhiteBalanceGroup::isParentEnabled(*this)) {
        copyPixels(*input, *output);
        // Returning here also skips the cache write, so this pass leaves the cached image as it
        // was.
        return;
    }
    const float gain = RawProcessing::contrastGain(valueAt(kContrast));
    RawProcessing::applyContrast(input->data(), output->data(), input->imageWidth(), input->imageHeight(), gain);
    // Comes last because it copies the finished output.
    if (auto cache = preprocessor.cachedImageForKey(VXRawPreprocessedPixelsKey, true)) copyPixels(*output, *cache);
}
