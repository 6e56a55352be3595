#pragma once
// The arithmetic of the RAW Processing group (white balance, exposure and
// contrast) as plain functions, so the group's effects and the layer
// controller share one definition of every slider mapping.
//
// Slider values are the parameters' values (−100 … 100 unless said). Pixel
// functions work on ARGB float buffers of width × height pixels, rows in
// parallel; input and output may be the same buffer.

#include <cstddef>

namespace RawProcessing {

// Relative temperature → kelvin: 6500 + 45 v below 0, 6500 + 135 v above
// (−100 → 2000, 0 → 6500, 100 → 20000).
float kelvinForRelativeTemperature(float v);

// Kelvin → relative temperature against a stored default D: 2000 … D maps
// onto −100 … 0 and D … 20000 onto 0 … 100. A default on a range end leaves
// that side without width; kelvin on it then maps to the end (−100, or 100
// above D) and D itself to 0, never to a quotient by zero.
float relativeTemperatureForKelvin(float kelvin, float defaultKelvin);

// Tint slider → the tint factor the white-balance filter divides green by
// (−100 → 2.5, 0 → 1, 100 → 0.2).
float tintFactorForTint(float v);

// The camera's default green multiplier → tint slider (0.2 → 100, 1 → 0,
// 2.5 → −100).
float tintForCameraGreen(float green);

// A value moved from one range onto another by its place relative to the
// default: below the default by its fraction of (default − minimum), above by
// its fraction of (maximum − default). The value is held inside its own range
// first, and a side without width counts as fraction 0 (the default), so a
// stored default on a range end never divides by zero.
float valueByDefaultPosition(float value, float minimum, float defaultValue, float maximum, float toMinimum,
                             float toDefault, float toMaximum);

// Exposure slider → gain (−100 → 0.65, 0 → 1, 100 → 1.5).
float exposureGain(float v);
// Contrast slider → gain (−100 → 0.6, 0 → 1, 100 → 1.6).
float contrastGain(float v);

// Red, green and blue through the exposure curve with the gain (pulled to 0.5
// by 0.9 first, not clamped); alpha is not written.
void applyExposure(const float* input, float* output, std::size_t width, std::size_t height, float gain);
// Red, green and blue stretched about 0.5 by the gain and clamped to 0 … 1;
// alpha clamped to 0 … 1.
void applyContrast(const float* input, float* output, std::size_t width, std::size_t height, float gain);

}  // namespace RawProcessing
