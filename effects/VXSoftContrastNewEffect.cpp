/*
 * Splits on the sign of the amount, which VXSoftContrastEffect computes. Above zero it blurs the
 * input and writes the difference around grey. Otherwise it inverts the input, filters that into a
 * base, moves each channel away from the overlay of the two and inverts back, joining the new luma
 * to the input's chroma.
 */
#include "effects/VXSoftContrastNewEffect.h"

#include "effects/VXColorMath.h"
#include "effects/VXSoftContrastEffect.h"
#include "kernels/Blur.h"
#include "kernels/GuidedFilter.h"
#include "platform/Parallel.h"

#include <cstring>

VXEffect::ParameterList VXSoftContrastNewEffect::defaultParameters() {
    return {slider(kClassName, "Smart", "SoftContrast", -100, 100, 0)};
}

void VXSoftContrastNewEffect::processImage(const std::shared_ptr<VXImage>& input,
                                           const std::shared_ptr<VXImage>& output, const std::shared_ptr<VXImage>&,
                                           VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const float c = VXSoftContrastEffect::amount(valueAt(kSmart));
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    const std::size_t W = std::size_t(w);
    auto D = workingBuffer(w, h);
    if (!D) {
        copyPixels(*input, *output);
        return;
    }
    const float* in = input->data();
    float* d = D.get();
    float* out = output->data();
    if (c > 0.f) {
        std::memcpy(d, in, std::size_t(w * h * 16));
        // The blur size follows the amount, cut to a whole number: slider 1 gives 1, slider 100
        // about 140.
        ZRFX_FastBlurARGBFFFF(out, d, std::int32_t(w), std::int32_t(h), std::int32_t(c * 100.f));
        vx::parallelRows(std::size_t(h), [&](std::size_t row) {
            // A pixel equal to its blur lands on 0.5; 0.6 over a blur of 0.5 gives 0.6.
            for (std::size_t i = row * W, end = i + W; i < end; ++i)
                for (int k = 1; k < 4; ++k) out[4 * i + k] = d[4 * i + k] - out[4 * i + k] + 0.5f;
        });
        return;
    }
    auto G = workingBuffer(w, h);
    if (!G) {
        copyPixels(*input, *output);
        return;
    }
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            d[4 * i] = in[4 * i];
            for (int k = 1; k < 4; ++k) d[4 * i + k] = 1.f - in[4 * i + k];
        }
    });
    // Grows with the width: 23.04 at 1024 pixels and 46.08 at 2048, at preview scale 1.
    const float radius = float(w) * 23.04f * previewScale(preprocessor) / 1024.f;
    guided_filter_argb(d, G.get(), w, h, radius, 0.39999998f);
    const float* g = G.get();
    using vx::color::YCbCr601;
    vx::parallelRows(std::size_t(h), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            float t[4];
            for (int k = 1; k < 4; ++k) {
                const float dv = d[4 * i + k], gv = g[4 * i + k];
                const float o = dv < 0.5f ? 2.f * dv * gv : 1.f - 2.f * (1.f - dv) * (1.f - gv);
                // c is zero or negative here, so this moves away from the overlay: at c = -1, 0.3
                // with base 0.4 has overlay 0.24 and goes to 0.36. At 0 the inverted value stays.
                t[k] = vx::color::clamp01(dv + (o - dv) * c);
            }
            const float R = in[4 * i + 1], Gc = in[4 * i + 2], B = in[4 * i + 3];
            auto ycc = YCbCr601::fromRGB(R, Gc, B);
            ycc.y = vx::color::luma(1.f - t[1], 1.f - t[2], 1.f - t[3]);
            out[4 * i] = in[4 * i];
            YCbCr601::toRGB(ycc, out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]);
        }
    });
}
