/*
 * Measures on the statistics image how dark each point is against the mean luma, and blurs that
 * into a mask. Each full-size pixel looks up its mask value and has its colour pushed lighter or
 * darker by it. Just the change in luma is kept, as a ratio applied to the input's own channels.
 * The slider's sign picks the curve, its size the strength.
 */
#include "effects/VXShadowsEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/Blur.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

VXEffect::ParameterList VXShadowsEffect::defaultParameters() {
    return {slider(kClassName, "Shadows", "shadows", -100, 100, 0)};
}

void VXShadowsEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                   const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    using vx::color::clamp01;
    using vx::color::luma;
    const float v = valueAt(kShadows);
    // Slider -100…100 becomes -0.75…0.75; zero is set directly so that rounding cannot leave a
    // small lift. k2 ignores the sign: 2.8125 at either end.
    const float s = v == 0.f ? 0.f : (v + 100.f) * 0.0075f - 0.75f;
    const float k2 = 5.f * s * s;

    const VXImage& S = statisticsImage(input, thumbnail);
    const std::uint64_t n = S.imageWidth(), m = S.imageHeight();
    const std::size_t sn = std::size_t(n * m);
    std::vector<float> mask, blurred;
    try {
        mask.resize(sn);
        blurred.resize(sn);
    } catch (const std::bad_alloc&) {
        copyPixels(*input, *output);
        return;
    }
    const float* sp = S.data();
    double sum = 0;
    for (std::size_t i = 0; i < sn; ++i) {
        mask[i] = luma(sp + 4 * i);
        sum += mask[i];
    }
    const float mean = sn ? float(sum / double(sn)) : 0.f;
    // With a mean of 0.4, luma 0.1 gives 0.8, while luma 0.4 or brighter gives 0.5, the value at
    // which the curves below add no change.
    for (float& l : mask) l = std::max(0.5f, std::min(1.f, mean - l + 0.5f));
    ZRFX_FastGaussianBlurPlanarF(blurred.data(), mask.data(), std::int32_t(n), std::int32_t(m),
                                 std::int32_t(double(n) * 0.05 * 2));

    const std::uint64_t W = input->imageWidth(), H = input->imageHeight();
    const MaskMap map = maskMap(n, m, W, H, preprocessor);
    const float* in = input->data();
    float* out = output->data();
    vx::parallelRows(std::size_t(H), [&](std::size_t y) {
        const float* maskRow = blurred.data() + map.rows[y] * std::size_t(n);
        for (std::size_t x = 0; x < std::size_t(W); ++x) {
            const std::size_t i = y * std::size_t(W) + x;
            const float t = maskRow[map.columns[x]];
            const float w0 = (t - 0.5f) * k2;
            float c[3] = {in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
            const float Y = luma(c[0], c[1], c[2]);
            // With slider 100 and mask 0.8, w is 1.34 and 0.1 rises to x1 = 0.46; g, above 1 only
            // past slider 40, then spreads values away from the mask value and gives 0.37.
            if (s > 0.f) {
                const float w = std::clamp(w0 + 0.5f, 0.5f, 2.f);
                const float g = 1.f + (s > 0.3f ? 2.f * std::fabs(0.5f - t) * (s - 0.3f) : 0.f);
                for (float& e : c) {
                    const double x1 = 2.0 * e * (1.0 - w) + (2.0 * w - 1.0) * std::sqrt(std::max(double(e), 0.0));
                    e = float(t + (x1 - t) * g);
                }
            } else {
                // The exponent 2 - f starts at 1, for slider 0 or mask 0.5, and grows: mask 0.8 at
                // slider -100 gives about 1.42.
                const float w = std::clamp(0.25f * w0 + 0.5f, 0.5f, 2.f);
                const float f = clamp01(1.f - 2.f * (w - 0.5f));
                for (float& e : c) e = std::pow(std::max(e, 0.f), 2.f - f);
            }
            const float Y2 = luma(c[0], c[1], c[2]);
            // The 0.001 keeps the divisor above zero, and black over black gives 1.
            const float ratio = (Y2 < 0.f ? 0.001f : Y2 + 0.001f) / (Y < 0.f ? 0.001f : Y + 0.001f);
            const float R = in[4 * i + 1], G = in[4 * i + 2], B = in[4 * i + 3];
            out[4 * i] = 1.f;
            out[4 * i + 1] = clamp01(ratio * R);
            out[4 * i + 2] = clamp01(ratio * G);
            out[4 * i + 3] = clamp01(ratio * B);
        }
    });
}
