/*
 * Copies the input to S, filters S into G, and puts a mix of the two in the output. The flat-area
 * kernel then works on a blurred G and the output, and a blur of the output into M gives the soft
 * mask. By that mask the last loop blends the mix over S. M is reused at each stage, so the steps
 * must keep their order.
 */
#include "effects/VXSmoothAreaEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/Blur.h"
#include "kernels/FlatAreaMask.h"
#include "kernels/GuidedFilter.h"
#include "platform/Parallel.h"

namespace {
constexpr std::int32_t kMinFlatArea = 2000;
constexpr std::int32_t kMaxIslandArea = 2000;
// Serves both blurs: of the filtered image ahead of the flat-area search, and of the mask after
// it.
constexpr std::int32_t kMaskBlurRadius = 10;
// Input kept in the mix: filtered 0.4 and input 0.6 give 0.46.
constexpr float kInputShare = 0.3f;
}  // namespace

VXEffect::ParameterList VXSmoothAreaEffect::defaultParameters() {
    return {header("Smoothing"), slider(kClassName, "Area", "Amount", 0, 100, 0),
            slider(kClassName, "Strength", "Strength", 0, 100, 50)};
}

std::int64_t VXSmoothAreaEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    return image ? std::int64_t(image->imageWidth() * image->imageHeight()) : 0;
}

// Two straight pieces that meet at 1 for Strength 50; the upper is steeper, so 25 gives 0.55 and
// 75 gives 2.
float VXSmoothAreaEffect::smoothingScale(float strength) {
    const float t = strength * 0.01f;
    return t <= 0.5f ? 1.8f * t + 0.1f : 4.f * (t - 0.5f) + 1.f;
}

void VXSmoothAreaEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float a = valueAt(kArea) * 0.01f;
    const float strength = valueAt(kStrength);
    if (isThumbnailPass(input, thumbnail) || a == 0.f) {
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    auto S = workingBuffer(w, h);
    auto G = workingBuffer(w, h);
    auto M = workingBuffer(w, h);
    if (!S || !G || !M) {
        copyPixels(*input, *output);
        return;
    }
    const float* in = input->data();
    float* s = S.get();
    // S keeps the input's colour to the end, even if the output shares the input's pixels and is
    // overwritten on the way.
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            s[4 * i] = 1.f;
            s[4 * i + 1] = in[4 * i + 1];
            s[4 * i + 2] = in[4 * i + 2];
            s[4 * i + 3] = in[4 * i + 3];
        }
    });

    float* g = G.get();
    // The mask buffer is written only once the filtered image is made: until
    // then it is the filter's working plane.
    guided_filter_argb(s, g, w, h, filterRadius(strength), filterEps(strength), M.get());

    float* out = output->data();
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i)
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                out[k] = vx::color::clamp01(g[k] + (s[k] - g[k]) * kInputShare);
            }
    });

    const auto W = std::int32_t(w), H = std::int32_t(h);
    float* m = M.get();
    ZRFX_FastBlurARGBFFFF(m, g, W, H, kMaskBlurRadius);
    // Leaves the hard mask in the output's alpha, which the next blur softens; Area sets the
    // tolerance, 0.0005 at 50.
    smoothGroup(m, out, W, H, kMinFlatArea, kMaxIslandArea, a * 0.001f);
    ZRFX_FastBlurARGBFFFF(m, out, W, H, kMaskBlurRadius);

    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * std::size_t(w), end = i + std::size_t(w); i < end; ++i) {
            const float soft = m[4 * i];
            for (int c = 1; c < 4; ++c) {
                const std::size_t k = 4 * i + std::size_t(c);
                // Mask 0 restores the input, 1 gives the full mix, and values between fade across
                // the border of an area.
                out[k] = s[k] + (out[k] - s[k]) * soft;
            }
        }
    });
}
