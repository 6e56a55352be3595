/*
 * Runs the colours through the exposure curve and stores the result for later effects as well as
 * in the output.
 */
#include "effects/VXExposureEffect.h"

#include "effects/RawProcessing.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXPreprocessor.h"

VXEffect::ParameterList VXExposureEffect::defaultParameters() {
    return {slider(kClassName, "Exposure", "Exposure", -100, 100, 0)};
}

void VXExposureEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                    const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    // Alpha is not written by the curve, so the input's alpha is carried first.
    copyPixels(*input, *output);
    // With the group off, the scratch image is left untouched too.
    if (!VXWhiteBalanceGroup::isParentEnabled(*this)) return;
    const float gain = RawProcessing::exposureGain(valueAt(kExposure));
    RawProcessing::applyExposure(input->data(), output->data(), input->imageWidth(), input->imageHeight(), gain);
    // VXHMSFilterEffect reads this image under the same key as one of its fallback references.
    if (auto cache = preprocessor.cachedImageForKey(VXRawPreprocessedPixelsKey, true)) copyPixels(*output, *cache);
}
