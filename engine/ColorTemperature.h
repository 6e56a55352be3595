#pragma once
// Colour temperatures as RGB whites and back, and the temperature/tint re-tint
// of ordinary (non-RAW) images. The RAW loader turns a camera's as-shot white
// into a temperature with RGB_to_Temperature; the white-balance filter builds
// its channel multipliers from Temperature_to_RGB.

#include <cstddef>

// Row i is the white of 2000 + 100·i kelvin, largest channel 1 (red up to
// 6600 K, blue from 6700 K on).
extern const float blackBodyWhiteBalance[381][3];

// CIE RGB (equal-energy white) to XYZ and back, in the four-digit form the
// re-tint uses.
extern const float CIE_RGB_XYZ[3][3];
extern const float CIE_XYZ_RGB[3][3];

// CIE XYZ to linear sRGB.
extern const double rgb_xyz[3][3];

// The linear sRGB colour of daylight at `temperature` kelvin, divided by its
// largest channel.
void Temperature_to_RGB(double rgb[3], double temperature);

// The daylight temperature (2000..15000 K) whose blue-to-red ratio matches
// (r, g, b), and the factor (0.2..2.5) by which its green differs.
void RGB_to_Temperature(double r, double g, double b, double* temperature, double* green);

// Re-tints float ARGB pixels for a temperature and tint; `output` may be
// `input`. Alpha becomes 1.
void ZRFX_ColorTemperatureF(float* output, const float* input, std::size_t width, std::size_t height,
                            float temperature, float tint);
