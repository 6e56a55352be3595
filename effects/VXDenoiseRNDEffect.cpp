/*
 * Copies the input to the output, then denoises the output in place when the slider is above 0 and
 * this is not the thumbnail pass.
 */
#include "effects/VXDenoiseRNDEffect.h"

#include "kernels/JointBlockDenoise.h"

VXEffect::ParameterList VXDenoiseRNDEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0), slider(kClassName, "Scale", "Scale", 0, 100, 50),
            slider(kClassName, "Smooth", "Smooth", 0, 100, 0),
            slider(kClassName, "OrgGuidance", "OrgGuidance", 0, 100, 0)};
}

void VXDenoiseRNDEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float a = valueAt(kAmount) * 0.01f;
    // Must precede the test below: it is the whole result on an early return and the denoiser's
    // source otherwise.
    copyPixels(*input, *output);
    if (isThumbnailPass(input, thumbnail) || !(a > 0.f)) return;
    // The denoiser reads its whole source before it writes, so it can work in place.
    fbm3d_denoise(output->data(), output->data(), std::int32_t(input->imageWidth()),
                  std::int32_t(input->imageHeight()), a);
}
