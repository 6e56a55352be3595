/*
 * Combines a layer's pixel with the pixel below it by a numbered mode. Most modes work on each
 * channel alone through one switch, while two exchange luma and chroma and so need the whole
 * pixel. The same numbers index the name table and fill the menu list, so the three must stay in
 * step.
 */
#include "effects/VXBlendModes.h"

#include "effects/VXColorMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Position is the mode number; inserting or reordering a name shifts the meaning of the numbers
// after it.
const char* const sNames[kVXBlendModeCount] = {
    "Normal",      "Soft Light",         "Hard Light",        "Overlay",    "Multiply", "Screen",
    "Luminosity",  "Color",              "Color Dodge",       "Color Burn", "Linear Color Dodge",
    "Linear Color Burn", "Darken",       "Lighten",           "Difference", "Exclusion",
    "Reflex",      "Linear Light",       "Pin Light",         "Vivid Light", "Hard Mix"};

// Burns below 0.5 and dodges from there on. With a 0.8 and b 0.25 it gives 1 − 0.2 / 0.5 = 0.6;
// with a 0.3 and b 0.75 it gives 0.3 / 0.5 = 0.6. The tests for 0 and 1 avoid dividing by zero.
float vividLight(float a, float b) {
    if (b < 0.5f) {
        const float c = 2.f * b;
        return c == 0.f ? 0.f : std::max(1.f - (1.f - a) / c, 0.f);
    }
    const float d = 2.f * (b - 0.5f);
    return d == 1.f ? 1.f : std::min(a / (1.f - d), 1.f);
}

}  // namespace

// Indices into sNames, not a running count: 2, Hard Light, is skipped.
const std::int32_t Quorral_Blend_Modes[kVXMenuBlendModeCount] = {0, 1, 3, 4, 5, 6, 7};

const char* ZR_BlendName(std::int32_t mode) {
    return mode >= 0 && mode < kVXBlendModeCount ? sNames[mode] : nullptr;
}

float ZR_BlendChannel(std::int32_t mode, float a, float b) {
    switch (mode) {
    case 1:
        // Both branches give a at b = 0.5, so there is no jump between them.
        if (b < 0.5f) return 2.f * a * b + a * a * (1.f - 2.f * b);
        // The square root of a base a little below 0 (upstream effects do not
        // clamp) would be NaN.
        return float(std::sqrt(double(std::max(a, 0.f))) * double(2.f * b - 1.f) + double(2.f * a * (1.f - b)));
    case 2: return b < 0.5f ? 2.f * a * b : 1.f - 2.f * (1.f - a) * (1.f - b);
    // The formula of mode 2 with the test on the base instead of the layer.
    case 3: return a < 0.5f ? 2.f * a * b : 1.f - 2.f * (1.f - a) * (1.f - b);
    case 4: return a * b;
    case 5:
    case 15: return a + b - a * b;
    // A full blend value returns 1 even over a black base, where the quotient would be 0 / 0.
    case 8: return b == 1.f ? 1.f : std::min(a / (1.f - b), 1.f);
    case 9: return b == 0.f ? 0.f : std::max(1.f - (1.f - a) / b, 0.f);
    case 10: return std::min(a + b, 1.f);
    case 11: return std::max(a + b - 1.f, 0.f);
    case 12: return std::min(a, b);
    case 13: return std::max(a, b);
    case 14: return std::fabs(a - b);
    case 16: return b == 1.f ? 1.f : std::min(a * a / (1.f - b), 1.f);
    // The halves meet at a for b = 0.5. With a 0.4, b 0.75 gives 0.9 and b 0.25 gives −0.1, held
    // at 0.
    case 17: return b < 0.5f ? std::max(a + 2.f * b - 1.f, 0.f) : std::min(a + 2.f * (b - 0.5f), 1.f);
    case 18: return b < 0.5f ? std::min(a, 2.f * b) : std::max(a, 2.f * (b - 0.5f));
    case 19: return vividLight(a, b);
    // Thresholds the vivid light result, so the channel is either 0 or 1.
    case 20: return vividLight(a, b) < 0.5f ? 0.f : 1.f;
    // Mode 0 and unknown numbers give the layer itself. Modes 6 and 7 would land here too, so they
    // must go through ZR_BlendPixel.
    default: return b;
    }
}

void ZR_BlendPixel(std::int32_t mode, const float* base, const float* blend, float* out) {
    using vx::color::YCbCrJFIF;
    // Luma and chroma depend on all three channels, so these modes are handled before the
    // per-channel path.
    if (mode == 6 || mode == 7) {
        // 6: the layer's luma with the chroma below; 7: the luma below with the layer's chroma.
        const auto below = YCbCrJFIF::fromRGB(base[1], base[2], base[3]);
        const auto layer = YCbCrJFIF::fromRGB(blend[1], blend[2], blend[3]);
        const vx::color::YCbCr mixed = mode == 6 ? vx::color::YCbCr{layer.y, below.cb, below.cr}
                                                 : vx::color::YCbCr{below.y, layer.cb, layer.cr};
        float r, g, b;
        YCbCrJFIF::toRGB(mixed, r, g, b);
        out[1] = r;
        out[2] = g;
        out[3] = b;
        return;
    }
    const float r = ZR_BlendChannel(mode, base[1], blend[1]);
    const float g = ZR_BlendChannel(mode, base[2], blend[2]);
    const float b = ZR_BlendChannel(mode, base[3], blend[3]);
    out[1] = r;
    out[2] = g;
    out[3] = b;
}
