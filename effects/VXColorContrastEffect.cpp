/*
 * Applies a tone-weighted contrast to each pixel and keeps only the saturation of the result.
 * contrastPixel works in two halves: it derives S from the stretched colour, then takes the hue
 * and the largest channel V from the input and rebuilds RGB from the three. processImage turns the
 * slider into the factor k, from 1 to 1.7, and runs contrastPixel over the rows.
 */
#include "effects/VXColorContrastEffect.h"

#include "effects/VXColorMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
constexpr float kE = 2.718281828459045f;
}

VXEffect::ParameterList VXColorContrastEffect::defaultParameters() {
    return {slider(kClassName, "Color Contrast", "ColorContrast", 0, 100, 0)};
}

void VXColorContrastEffect::contrastPixel(const float* in, float* out, float k) {
    using vx::color::clamp01;
    const float R = in[1], G = in[2], B = in[3];
    const float L = (R + G + B) / 3.f;
    // The weights are bell curves centred on a mean of 0, 0.5 and 1. At L = 0.5 they are about
    // 0.158, 1 and 0.158, so the mid-tone term dominates.
    const float ws = clamp01(std::exp(-(kE * L) * (kE * L)));
    const float tm = 2.f * kE * (L - 0.5f), th = kE * (L - 1.f);
    const float wm = clamp01(std::exp(-tm * tm)), wh = clamp01(std::exp(-th * th));
    const float C = ws + wm + wh;
    float c[3] = {R, G, B};
    // Colours far out of range can drive all three weights to zero; the colour then stays as it is
    // instead of being divided by zero.
    if (!(std::fabs(C) < FLT_MIN))
        for (float& x : c) x = (ws * x + wm * ((x - 0.5f) * k + 0.5f) + wh * ((x - 1.f) * k + 1.f)) / C;
    const float cmax = std::max({c[0], c[1], c[2]}), cmin = std::min({c[0], c[1], c[2]});
    const float S = cmax - cmin > 0.f ? (cmax - cmin) / cmax : 0.f;

    const float V = std::max({R, G, B}), d = V - std::min({R, G, B});
    float hue = 0.f;
    if (d > 0.f) {
        if (V == R) {
            hue = (G - B) / d;
            // Red 1, green 0 and blue 0.5 give -0.5, which wraps to 5.5, between magenta and red.
            if (hue < 0.f) hue += 6.f;
        } else if (V == G) {
            hue = (B - R) / d + 2.f;
        } else {
            hue = (R - G) / d + 4.f;
        }
    }
    out[0] = in[0];
    if (!(S > 0.f)) {
        out[1] = out[2] = out[3] = V;
        return;
    }
    // Adding 6 to a tiny negative hue can round to exactly 6; the remainder takes that back to
    // sector 0.
    const int sector = int(std::floor(hue)) % 6;
    const float f = hue - std::floor(hue);
    const float p = V * (1.f - S), q = V * (1.f - S * f), t = V * (1.f - S * (1.f - f));
    float r, g, b;
    switch (sector < 0 ? sector + 6 : sector) {
    case 0: r = V, g = t, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = t; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = t, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
    }
    out[1] = r;
    out[2] = g;
    out[3] = b;
}

void VXColorContrastEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                         const std::shared_ptr<VXImage>&, VXPreprocessor&) {
    if (!fits(input.get(), output.get())) return;
    const float v = valueAt(kColorContrast);
    const float k = v == 0.f ? 1.f : 1.f + 0.7f * (v * 0.01f);
    const std::size_t W = std::size_t(input->imageWidth());
    const float* in = input->data();
    float* out = output->data();
    vx::parallelRows(std::size_t(input->imageHeight()), [&](std::size_t row) {
        for (std::size_t i = row * W, end = i + W; i < end; ++i) {
            float px[4];
            contrastPixel(in + 4 * i, px, k);
            for (int c = 0; c < 4; ++c) out[4 * i + c] = px[c];
        }
    });
}
