/*
 * Copies the input to the output, then has a CFA helper made from that input write demosaiced
 * colour over it. A thumbnail pass stops after the copy; a failed helper or demosaic is logged and
 * ends the run.
 */
#include "effects/VXRawInterpolationEffect.h"

#include "effects/VXCFAHelper.h"
#include "platform/Log.h"

VXEffect::ParameterList VXRawInterpolationEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0)};
}

void VXRawInterpolationEffect::processImage(const std::shared_ptr<VXImage>& input,
                                            const std::shared_ptr<VXImage>& output,
                                            const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    // The demosaic writes colour only.
    copyPixels(*input, *output);
    if (isThumbnailPass(input, thumbnail)) return;
    auto helper = VXCFAHelper::initWithImage(input.get(), &preprocessor);
    if (!helper.ok()) {
        VX_LOG_ERROR("RAW interpolation: %s", helper.error().localizedDescription().c_str());
        return;
    }
    if (auto status = (*helper)->demosaicToImage(output->data()); !status.ok()) {
        VX_LOG_ERROR("RAW interpolation: %s", status.error().localizedDescription().c_str());
        return;
    }
    // Reached only after a successful demosaic, so neither a thumbnail pass nor a failure puts
    // pixels in the cache.
    if (auto cached = preprocessor.cachedImageForKey(VXRawInterpolatedPixelsKey, true)) copyPixels(*output, *cached);
}
