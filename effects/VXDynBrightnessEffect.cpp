/*
 * Brightens or darkens by a factor taken from a smoothed luma plane. processImage() measures luma
 * into L, lets the guided filter smooth it into B, and raises each base value to a power that
 * gives the factor for its pixel. A negative "Adaptive" takes the same path on inverted colours,
 * which are turned back on writing.
 */
#include "effects/VXDynBrightnessEffect.h"

#include "effects/VXColorMath.h"
#include "kernels/GuidedFilter.h"
#include "platform/Parallel.h"

#include <cfloat>
#include <cmath>
#include <vector>

VXEffect::ParameterList VXDynBrightnessEffect::defaultParameters() {
    return {slider(kClassName, "Adaptive", "DynBrightness", -100, 100, 0),
            slider(kClassName, "Contrast", "DynBrightnessContrast", 0, 100, 50),
            slider(kClassName, "Softness", "DynBrightnessSoftness", 0, 100, 50)};
}

void VXDynBrightnessEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                         const std::shared_ptr<VXImage>&, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float A = valueAt(kAdaptive);
    // Maps the slider to −1…1: 50 gives 0.5 and −100 gives −1. Zero is set directly, so the exact
    // comparison below does not depend on rounding.
    const float a = A == 0.f ? 0.f : (A + 100.f) * 0.01f - 1.f;
    const float k = contrastTerm(valueAt(kContrast)), s = softnessTerm(valueAt(kSoftness));
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t W = std::size_t(w), n = std::size_t(w * h);
    const float* in = input->data();
    float* out = output->data();
    using vx::color::clamp01;
    if (a == 0.f) {
        // The power is 1 everywhere: the colours come back limited to 0…1.
        vx::parallelRows(std::size_t(h), [&](std::size_t row) {
            for (std::size_t i = row * W, end = i + W; i < end; ++i) {
                out[4 * i] = in[4 * i];
                for (int c = 1; c < 4; ++c) out[4 * i + c] = clamp01(in[4 * i + c]);
            }
        });
        return;
    }
    const bool invert = a < 0.f;
    auto colour = [&](std::size_t i, int c) { return invert ? 1.f - in[4 * i + c] : in[4 * i + c]; };
    // E is the lowest colour value, or 0 when none is negative. Subtracting it keeps luma and the
    // base of the power from going below 0, and it is added back before the clamp: with E at −0.1,
    // 0.3 is worked on as 0.4.
    float E = 0.f;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 1; c < 4; ++c) E = std::min(E, colour(i, c));

    std::vector<float> L, B;
    // Without memory for the two planes the picture passes through unchanged.
    try {
        L.resize(n);
        B.resize(n);
    } catch (const std::bad_alloc&) {
        copyPixels(*input, *output);
        return;
    }
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i)
            L[i] = vx::color::luma(colour(i, 1) - E, colour(i, 2) - E, colour(i, 3) - E);
    });
    const float z = previewScale(preprocessor);
    // Proportional to the width, so the look does not depend on the image size: Softness 50 gives
    // s = 1, which at width 1024 and scale 1 is a radius of 23.04.
    const float radius = z * (2.f * s * 0.09f * 128.f * float(w)) / 1024.f;
    const float eps = (k + 1.5f * std::fabs(a)) * 0.04f;
    guided_filter_gray(L.data(), B.data(), w, h, radius, eps);

    const float m = 1.f - 0.65f * std::fabs(a);
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            float r = colour(i, 1) - E, g = colour(i, 2) - E, b = colour(i, 3) - E;
            const float l = L[i], base = B[i];
            float f = 1.f;
            // The exponent equals (1 − m) × (base − 1), so it is 0 at base 1 and grows more
            // negative towards black. With m = 0.35, base 0.25 gives an exponent of −0.4875 and a
            // factor of about 1.97. Values at or below FLT_MIN keep factor 1, since a negative
            // power of zero is infinite.
            if (l > FLT_MIN && base > FLT_MIN) f = std::pow(base, (1.f - m) * base + m - 1.f);
            if (!invert) {
                r *= f;
                g *= f;
                b *= f;
            } else {
                // On inverted colours the factor scales luma only and the chroma stays as it was.
                auto ycc = vx::color::YCbCrJFIF::fromRGB(r, g, b);
                ycc.y *= f;
                vx::color::YCbCrJFIF::toRGB(ycc, r, g, b);
            }
            const float rgb[3] = {r, g, b};
            const float a0 = in[4 * i];
            for (int c = 1; c < 4; ++c) {
                const float v = clamp01(rgb[c - 1] + E);
                out[4 * i + c] = invert ? 1.f - v : v;
            }
            out[4 * i] = a0;
        }
    });
}
