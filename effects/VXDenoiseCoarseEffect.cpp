#include "effects/VXDenoiseCoarseEffect.h"

#include "effects/VXColorMath.h"
#include "effects/VXDenoiseEffect.h"
#include "effects/VXZoomFade.h"
#include "engine/VXSepparatorParameter.h"
#include "kernels/Blur.h"
#include "kernels/GuidedFilter.h"
#include "kernels/VXDenoise.h"
#include "platform/Parallel.h"

#include <cstring>
#include <vector>

namespace {
constexpr float kBaseRadius = 10.f;
constexpr float kBaseEps = 0.14f;
constexpr int kBoxPasses = 5;
constexpr std::int32_t kBoxRadius = 1;
constexpr float kDetailOffset = 0.5f;
}  // namespace

VXEffect::ParameterList VXDenoiseCoarseEffect::defaultParameters() {
    auto coarse = slider(kClassName, "Coarse", "Amount", 0, 100, 0);
    if (separatorHidden_) return {coarse};
    return {header("Luminance"), coarse};
}

std::int64_t VXDenoiseCoarseEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    if (!image) return 0;
    std::int64_t work = std::int64_t(image->imageWidth() * image->imageHeight());
    vx_denoiseCalcProgress(std::int32_t(image->imageWidth()), std::int32_t(image->imageHeight()), &work);
    return work;
}

float VXDenoiseCoarseEffect::amount() const {
    const auto p = parameterWithIdentifier(kAmountIdentifier);
    if (!p || dynamic_cast<const VXSepparatorParameter*>(p.get()))
        throw ParameterExtractionError(ParameterExtractionError::kSeparatorReason);
    return VXDenoiseEffect::strength(p->value());
}

void VXDenoiseCoarseEffect::processImage(const std::shared_ptr<VXImage>& input,
                                         const std::shared_ptr<VXImage>& output,
                                         const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float a = amount();
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const float u = vx::zoomfade::inputShare(vx::zoomfade::scalePercent(w, preprocessor));
    const bool inPlace = input->data() == output->data();

    // The input is only read until the denoiser writes the output, so it
    // serves as the working image itself; a copy is made only where the fade
    // needs the input after it has been overwritten. (The filters treat each
    // channel alone and alpha is set where it is read, so the working image's
    // alpha does not matter.)
    auto base = workingBuffer(w, h);
    auto detail = workingBuffer(w, h);
    VXImage::Pixels copy;
    if (inPlace && u > 0.f) copy = workingBuffer(w, h);
    if (!base || !detail || (inPlace && u > 0.f && !copy)) {
        copyPixels(*input, *output);
        return;
    }
    const float* in = input->data();
    if (copy) VXImage::copyPixelRows(copy.get(), in, w * 16, h);
    const float* reference = copy ? copy.get() : in;

    float* b = base.get();
    // The detail buffer is written only once the base is made: until then it
    // is the filter's working plane, one photograph-sized buffer fewer.
    guided_filter_argb(in, b, w, h, kBaseRadius, kBaseEps, detail.get());
    for (int pass = 0; pass < kBoxPasses; ++pass) ZRFX_FastBlurARGBFFFF(b, b, std::int32_t(w), std::int32_t(h), kBoxRadius);

    // The detail of a small bright or dark spot reaches past 0..1 (a white
    // dot on black stands about 0.8 above its base); the denoiser only takes
    // 0..1, so what the clamp cuts off is kept aside per row and added back
    // unfiltered, or every such spot would lose that much contrast even at
    // the lowest strength.
    struct Cut {
        std::size_t k;
        float excess;
    };
    std::vector<std::vector<Cut>> cuts(static_cast<std::size_t>(h));
    float* d = detail.get();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            d[4 * i] = 1.f;
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                const float raw = in[k] - b[k] + kDetailOffset;
                d[k] = vx::color::clamp01(raw);
                if (!(raw == d[k])) cuts[row].push_back({k, raw - d[k]});
            }
        }
    });

    float* out = output->data();
    vx_denoise_luma(d, out, std::int32_t(w), std::int32_t(h), a);
    detail.reset();

    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        auto cut = cuts[row].begin();
        const auto cutEnd = cuts[row].end();
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            out[4 * i] = 1.f;
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                float excess = 0.f;
                if (cut != cutEnd && cut->k == k) excess = (cut++)->excess;
                const float v = vx::color::clamp01(out[k] - kDetailOffset + b[k] + excess);
                out[k] = u > 0.f ? v + (reference[k] - v) * u : v;
            }
        }
    });
}
