/*
 * Hands the smart-contrast filter an untouched source, the output to write, the slider's amount
 * and the preview scale, keeping source and output apart.
 */
#include "effects/VXSoftContrastEffect.h"

#include "kernels/ContrastFilters.h"

#include <cstring>

VXEffect::ParameterList VXSoftContrastEffect::defaultParameters() {
    return {slider(kClassName, "Smart", "SoftContrast", -100, 100, 0)};
}

void VXSoftContrastEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                        const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // The filter writes colour only: the output starts as the input.
    const float* source = input->data();
    VXImage::Pixels privateCopy;
    // With shared pixels the filter would read its own results, so it gets a copy; the output
    // already holds the input, and stays so if no copy can be made.
    if (input->data() == output->data()) {
        privateCopy = workingBuffer(w, h);
        if (!privateCopy) return;
        std::memcpy(privateCopy.get(), source, std::size_t(w * h * 16));
        source = privateCopy.get();
    } else {
        copyPixels(*input, *output);
    }
    ZRFX_SmartContrast(source, output->data(), std::int32_t(w), std::int32_t(h), amount(valueAt(kSmart)),
                       previewScale(preprocessor));
}
