/*
 * Builds an edge mask from the source, blurs the source into the output, then compares the two
 * lumas pixel by pixel. The damped difference scales the luma, the source's chroma is added back,
 * and the mask decides how much of that colour replaces the source's. The mask is also kept as the
 * alternate image if keepAlternateImageForParameter() has set the flag before the render.
 */
#include "effects/VXSharpenEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/Blur.h"
#include "kernels/EdgeMask.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VXEffect::ParameterList VXSharpenEffect::defaultParameters() {
    return {slider(kClassName, "Amount", "Amount", 0, 100, 0), slider(kClassName, "Radius", "Radius", 0, 100, 50),
            slider(kClassName, "Masking", "Masking", 0, 100, 35),
            slider(kClassName, "SmoothMask", "SmoothMask", 0, 100, 0)};
}

// The other sliders wake up once Amount has left its default; Amount itself stays active so that
// it can be moved.
bool VXSharpenEffect::isParameterActive(const std::shared_ptr<VXParameter>& parameter) {
    const auto& list = parameters();
    const auto& amountParameter = list.at(kAmount);
    return parameter == amountParameter || amountParameter->value() != amountParameter->defaultValue();
}

// Any other parameter, or null, ends the preview and drops the kept image.
void VXSharpenEffect::keepAlternateImageForParameter(const std::shared_ptr<VXParameter>& parameter) {
    const bool keep = parameter && parameter == parameters().at(kSmoothMask);
    keepAlternateImage_ = keep;
    if (!keep) setAlternateImage(nullptr);
}

void VXSharpenEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                   const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float a = amount(valueAt(kAmount)), r = radius(valueAt(kRadius)), w = masking(valueAt(kMasking));
    (void)valueAt(kSmoothMask);  // SmoothMask: read, never used
    const std::uint64_t W = input->imageWidth(), H = input->imageHeight();
    const std::size_t n = std::size_t(W * H);

    const float* src = input->data();
    VXImage::Pixels privateCopy;
    // The blur below writes to the output, so shared pixels need a copy of the source first.
    // Without one the output already equals the input.
    if (input->data() == output->data()) {
        privateCopy = workingBuffer(W, H);
        if (!privateCopy) return;
        std::memcpy(privateCopy.get(), src, n * 16);
        src = privateCopy.get();
    }
    // Read once, so that a change during the render cannot separate making the image from handing
    // it over.
    const bool keep = keepAlternateImage_;
    std::shared_ptr<VXImage> alternate;
    if (keep) alternate = input->copyWithZone();

    auto mask = workingBuffer(W, H);
    if (!mask) {
        copyPixels(*input, *output);
        return;
    }
    // Above 1024 pixels the radius grows with the width: before the preview scale, 4096 wide gives
    // four times r, 800 wide just r.
    const float blurRadius = previewScale(preprocessor) * r * float(W) / float(std::min<std::uint64_t>(W, 1024));
    ZRFX_MakeEdgesMaskARGBFFFF(src, mask.get(), W, H, 1.f - w);
    if (alternate && alternate->data()) std::memcpy(alternate->data(), mask.get(), n * 16);
    if (keep) setAlternateImage(alternate);
    float* out = output->data();
    ZRFX_GaussianBlurARGBFFFF(out, src, std::int32_t(W), std::int32_t(H), blurRadius);

    const float* h = mask.get();
    using vx::color::clamp01;
    vx::parallelRows(std::size_t(H), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(W), end = i + std::size_t(W); i < end; ++i) {
            const float R = src[4 * i + 1], G = src[4 * i + 2], B = src[4 * i + 3];
            const float edge = h[4 * i + 1];
            const float Yb = std::min(1.f, vx::color::luma(out + 4 * i));
            const float t = std::min(1.f, vx::color::luma(R, G, B));
            float u = t - Yb;
            // Small differences pass nearly whole and large ones fade out: 0.05 becomes 0.034, and
            // 0.15625 or more becomes 0, so hard steps are not exaggerated.
            u = u * (1.f - clamp01(std::fabs(16.f * u) * 0.4f));
            const float f = u > 0.f ? u + 0.4f * (clamp01(std::log(u) / 10.f) - u) : u;
            const float L = clamp01(t * (1.f + a * f));
            const float Cb = 0.5f * B - 0.3313f * G - 0.1687f * R;
            const float Cr = 0.5f * R - 0.4187f * G - 0.0813f * B;
            out[4 * i] = 1.f;
            out[4 * i + 1] = clamp01(R + (L + 1.402f * Cr - R) * edge);
            out[4 * i + 2] = clamp01(G + (L - 0.34414f * Cb - 0.71414f * Cr - G) * edge);
            out[4 * i + 3] = clamp01(B + (L + 1.772f * Cb - B) * edge);
        }
    });
}
