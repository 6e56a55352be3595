/*
 * Removes colour noise from the whole frame, then puts the input's colours back where edges are
 * strong. processImage makes a working copy, measures an averaged gradient on it, runs the
 * denoiser from the copy into the output and blends the two pixel by pixel. The blended result is
 * what goes into the cache.
 */
#include "effects/VXDenoiseColorEffect.h"

#include "effects/VXColorMath.h"
#include "effects/VXRawDenoiseColorEffect.h"
#include "kernels/EdgeMask.h"
#include "kernels/FpbdDenoise.h"
#include "platform/Parallel.h"

#include <cstring>

VXEffect::ParameterList VXDenoiseColorEffect::defaultParameters() {
    return {header("Color"), slider(kClassName, "Amount", "Amount", 0, 100, 0)};
}

std::int64_t VXDenoiseColorEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    return image ? std::int64_t(image->imageWidth() * image->imageHeight()) : 0;
}

void VXDenoiseColorEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                        const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const float a = valueAt(kAmount) * 0.01f;
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t W = std::size_t(w), n = std::size_t(w * h);
    auto S = workingBuffer(w, h);
    auto gradient = workingBuffer(w, h);
    auto averaged = workingBuffer(w, h);
    // Passing the input on here also leaves the cached image unwritten.
    if (!S || !gradient || !averaged) {
        copyPixels(*input, *output);
        return;
    }
    float* s = S.get();
    // 16 bytes are four floats. The copy still holds the unfiltered colours after the denoiser has
    // written the output, and the blend below needs them.
    std::memcpy(s, input->data(), n * 16);
    for (std::size_t i = 0; i < n; ++i) s[4 * i] = 1.f;
    const auto iw = std::int32_t(w), ih = std::int32_t(h);
    // The gradient kernels work on gradient images: the edge strength is the
    // magnitude channel of the averaged gradient.
    ZRFX_GradientAGGxGyFromARGBF(s, gradient.get(), iw, ih, 0.f, 0.f, 0.f);
    ZRFX_AverageGradientAGGxGy(gradient.get(), averaged.get(), iw, ih, float(VXRawDenoiseColorEffect::kEdgeRadius));
    float* out = output->data();
    fpbd_denoise_color_only(s, s, out, iw, ih, 0.75f, 0.f, 0.f, 0.01f, 0.28f, a, 0.3f);
    const float* edges = averaged.get();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            // 0 takes the denoised colour and 1 the working copy's; at 0.25 three quarters of the
            // denoiser's change remain.
            const float keep = vx::color::clamp01(edges[4 * i + 1] * VXRawDenoiseColorEffect::kEdgeScale);
            // Starts at 1 to leave alpha, channel 0, out of the blend.
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                out[k] = s[k] + (out[k] - s[k]) * (1.f - keep);
            }
        }
    });
    if (auto cached = preprocessor.cachedImageForKey(VXDenoisedColorPixelsKey, true)) copyPixels(*output, *cached);
}
