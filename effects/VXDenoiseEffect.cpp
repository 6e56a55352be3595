#include "effects/VXDenoiseEffect.h"

#include "effects/VXZoomFade.h"
#include "kernels/GuidedFilter.h"
#include "kernels/VXDenoise.h"
#include "platform/Parallel.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kGuideRadius = 10.f;
constexpr float kGuideEps = 0.14f;
}  // namespace

VXEffect::ParameterList VXDenoiseEffect::defaultParameters() {
    return {slider(kClassName, "Fine", "Amount", 0, 100, 0)};
}

std::int64_t VXDenoiseEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    if (!image) return 0;
    std::int64_t work = std::int64_t(image->imageWidth() * image->imageHeight());
    vx_denoiseCalcProgress(std::int32_t(image->imageWidth()), std::int32_t(image->imageHeight()), &work);
    return work;
}

float VXDenoiseEffect::strength(float value) {
    return value == 0.f ? 0.f : std::pow(value * 0.01f, 1.5f);
}

void VXDenoiseEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                   const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float a = amount();
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // The denoiser writes the alpha of its source and may not write into it,
    // so it works on a copy; the copy is also what the zoom fade mixes back.
    auto S = workingBuffer(w, h);
    auto guide = workingBuffer(w, h);
    if (!S || !guide) {
        copyPixels(*input, *output);
        return;
    }
    const float* in = input->data();
    float* s = S.get();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        const std::size_t first = row * std::size_t(w) * 4;
        std::memcpy(s + first, in + first, std::size_t(w) * 16);
    });
    // In place, the image's pixels are not needed once copied until the
    // denoiser writes them, so the guided filter works in them. Each channel
    // is filtered alone and the denoiser reads no alpha of the guide, so the
    // copy keeps the image's alpha through the filter and gives it back; the
    // denoiser leaves the output's alpha as it finds it.
    float* out = output->data();
    const bool inPlace = out == in;
    guided_filter_argb(s, guide.get(), w, h, kGuideRadius, kGuideEps, inPlace ? out : nullptr);
    if (inPlace)
        vx::parallelRows(std::size_t(h), [&](std::size_t row) {
            for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) out[4 * i] = s[4 * i];
        });
    vx_denoise(s, guide.get(), out, std::int32_t(w), std::int32_t(h), a);
    guide.reset();

    const float u = vx::zoomfade::inputShare(vx::zoomfade::scalePercent(w, preprocessor));
    if (u == 0.f) return;
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i)
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                out[k] += (s[k] - out[k]) * u;
            }
    });
}
