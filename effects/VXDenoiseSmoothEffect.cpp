/*
 * Denoises a copy of the input into the output, or passes the input on, and then reports the end
 * of the background progress.
 */
#include "effects/VXDenoiseSmoothEffect.h"

#include "engine/VXProgress.h"
#include "kernels/FpbdDenoise.h"

#include <cstring>

VXEffect::ParameterList VXDenoiseSmoothEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0)};
}

void VXDenoiseSmoothEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                         const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float a = valueAt(kAmount) * 0.01f;
    const bool thumbnailPass = isThumbnailPass(input, thumbnail);
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    VXImage::Pixels copy;
    // The copy stays null at Amount 0, in the thumbnail pass and when no buffer is available; each
    // case takes the else branch.
    if (a > 0.f && !thumbnailPass) copy = workingBuffer(w, h);
    if (copy) {
        VXImage::copyPixelRows(copy.get(), input->data(), w * 16, h);
        fpbd_denoise(copy.get(), copy.get(), output->data(), std::int32_t(w), std::int32_t(h), 0.7f, 0.f, a);
    } else {
        copyPixels(*input, *output);
    }
    // Runs after either branch, so progress also ends when nothing was denoised.
    if (!thumbnailPass) VXProgress::endBackgroundProgress();
}
