/*
 * Blurs a private copy of the input into the output, with a radius that grows with the slider.
 */
#include "effects/VXDenoiseFPDBEffect.h"

#include "kernels/OpenCLFilters.h"

#include <cstring>

VXEffect::ParameterList VXDenoiseFPDBEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0), slider(kClassName, "Scale", "ColorScale", 0, 100, 50)};
}

void VXDenoiseFPDBEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                       const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float a = valueAt(kAmount) * 0.01f;
    (void)valueAt(kScale);
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    VXImage::Pixels copy;
    if (a > 0.f && !isThumbnailPass(input, thumbnail)) copy = workingBuffer(w, h);
    // Null means either that no blur is wanted or that the buffer could not be had; both pass the
    // input on.
    if (!copy) {
        copyPixels(*input, *output);
        return;
    }
    std::memcpy(copy.get(), input->data(), std::size_t(w * h * 16));
    // The blur leaves its destination untouched without a device.
    copyPixels(*input, *output);
    // The added 1 keeps the radius at least 1; Amount 50 gives 51.
    box_blur_argbf_cl(copy.get(), output->data(), std::int32_t(w), std::int32_t(h), std::int32_t(a * 100.f) + 1);
}
