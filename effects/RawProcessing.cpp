/*
 * Maps slider values to physical settings or gains and applies two of those gains to pixels. Most
 * mappings are two straight lines meeting at the neutral point, so each half of a slider can have
 * its own slope. The pixel functions share one loop that hands out rows in parallel and calls a
 * small function for each ARGB pixel.
 */
#include "effects/RawProcessing.h"

#include "kernels/ExposureCurve.h"
#include "platform/Parallel.h"

#include <algorithm>

namespace RawProcessing {

namespace {

// These are the values kelvinForRelativeTemperature gives at −100 and 100, so with a default of
// 6500 the two temperature functions invert each other.
constexpr float kMinKelvin = 2000.0f;
constexpr float kMaxKelvin = 20000.0f;

// The slider's place in 0 … 1.
double unitPosition(float v) { return (double(v) + 100.0) * 0.005; }

// pixel runs on several rows at once, so it must not change shared state.
template <class Pixel>
void forEachPixel(const float* input, float* output, std::size_t width, std::size_t height, Pixel pixel) {
    vx::parallelRows(height, [&](std::size_t y) {
        const float* src = input + y * width * 4;
        float* dst = output + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) pixel(src, dst);
    });
}

}  // namespace

float kelvinForRelativeTemperature(float v) { return v < 0.0f ? 6500.0f + 45.0f * v : 6500.0f + 135.0f * v; }

// With a default of 5000, 4000 K gives 2000 / 3000 × 100 − 100 = −33.3 and 12500 K gives 50.
// Kelvin outside the range is not clamped and yields values beyond ±100.
float relativeTemperatureForKelvin(float kelvin, float defaultKelvin) {
    if (kelvin < defaultKelvin) {
        const float width = defaultKelvin - kMinKelvin;
        if (width <= 0.0f) return -100.0f;
        return (kelvin - kMinKelvin) / width * 100.0f - 100.0f;
    }
    const float width = kMaxKelvin - defaultKelvin;
    if (width <= 0.0f) return kelvin > defaultKelvin ? 100.0f : 0.0f;
    return (kelvin - defaultKelvin) / width * 100.0f;
}

float tintFactorForTint(float v) {
    const double t = unitPosition(v);
    return float(t <= 0.5 ? 2.5 - 3.0 * t : 1.0 - 1.6 * (t - 0.5));
}

float tintForCameraGreen(float green) {
    return green <= 1.0f ? 100.0f - 125.0f * (green - 0.2f) : -66.666664f * (green - 1.0f);
}

float valueByDefaultPosition(float value, float minimum, float defaultValue, float maximum, float toMinimum,
                             float toDefault, float toMaximum) {
    // std::clamp is undefined when the lower bound exceeds the upper, so a reversed range skips
    // it.
    if (minimum <= maximum) value = std::clamp(value, minimum, maximum);
    // For example, 3500 in 2000 … 5000 … 20000 lies halfway below the default, so onto −100 … 0 …
    // 100 it becomes −50.
    if (value < defaultValue) {
        const float width = defaultValue - minimum;
        const float o = width > 0.0f ? (value - minimum) / width : 0.0f;
        return width > 0.0f ? toMinimum + (toDefault - toMinimum) * o : toDefault;
    }
    const float width = maximum - defaultValue;
    const float o = width > 0.0f ? (value - defaultValue) / width : 0.0f;
    return toDefault + (toMaximum - toDefault) * o;
}

// The halves meet at gain 1 for slider 0; −50 gives 0.825 and 50 gives 1.25.
float exposureGain(float v) {
    const double e = unitPosition(v);
    return float(e <= 0.5 ? 0.7 * e + 0.65 : (e - 0.5) + 1.0);
}

float contrastGain(float v) {
    const double e = unitPosition(v);
    return float(e <= 0.5 ? 0.8 * e + 0.6 : 1.2 * (e - 0.5) + 1.0);
}

void applyExposure(const float* input, float* output, std::size_t width, std::size_t height, float gain) {
    forEachPixel(input, output, width, height, [gain](const float* src, float* dst) {
        for (int c = 1; c < 4; ++c) dst[c] = apply_exposure(src[c], gain, 0.9f, 0.5f);
    });
}

void applyContrast(const float* input, float* output, std::size_t width, std::size_t height, float gain) {
    forEachPixel(input, output, width, height, [gain](const float* src, float* dst) {
        dst[0] = std::clamp(src[0], 0.0f, 1.0f);
        // 0.5 is the fixed point: with gain 1.5, 0.8 becomes 0.95 and 0.2 becomes 0.05.
        for (int c = 1; c < 4; ++c) dst[c] = std::clamp((src[c] - 0.5f) * gain + 0.5f, 0.0f, 1.0f);
    });
}

}  // namespace RawProcessing
