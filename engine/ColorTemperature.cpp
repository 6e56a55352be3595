#include "engine/ColorTemperature.h"

#include <algorithm>
#include <cmath>

#include "platform/Parallel.h"

const float CIE_RGB_XYZ[3][3] = {
    {0.4887f, 0.1762f, 0.0f},
    {0.3107f, 0.8130f, 0.0102f},
    {0.2006f, 0.0108f, 0.9898f},
};

const float CIE_XYZ_RGB[3][3] = {
    {2.3707f, -0.5139f, 0.0053f},
    {-0.9001f, 1.4253f, -0.0147f},
    {-0.4706f, 0.0886f, 1.0094f},
};

const double rgb_xyz[3][3] = {
    {3.24048, -1.53715, -0.498536},
    {-0.969255, 1.87599, 0.0415559},
    {0.0556466, -0.204041, 1.05731},
};

namespace {

// Chromaticity x of daylight; below 4000 K the locus is extended with a fit
// of its own.
double daylightX(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    if (t <= 4000.0) return 0.27475e9 / t3 - 0.98598e6 / t2 + 1.17444e3 / t + 0.145986;
    if (t <= 7000.0) return -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063;
    return -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
}

// Table row for a temperature. Anything below the table (NaN included) takes
// the first row, so no out-of-range float reaches the integer conversion.
int blackBodyRow(float temperature) {
    const float index = (temperature - 2000.0f) / 100.0f;
    if (!(index > 0.0f)) return 0;
    if (index >= 380.0f) return 380;
    return static_cast<int>(index);
}

float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

}  // namespace

void Temperature_to_RGB(double rgb[3], double temperature) {
    const double x = daylightX(temperature);
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    const double xyz[3] = {x / y, 1.0, (1.0 - x - y) / y};
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        rgb[i] = rgb_xyz[i][0] * xyz[0] + rgb_xyz[i][1] * xyz[1] + rgb_xyz[i][2] * xyz[2];
        if (rgb[i] > largest) largest = rgb[i];
    }
    for (int i = 0; i < 3; ++i) rgb[i] /= largest;
}

void RGB_to_Temperature(double r, double g, double b, double* temperature, double* green) {
    double tmin = 2000.0, tmax = 15000.0, t = 8500.0;
    double c[3];
    do {
        Temperature_to_RGB(c, t);
        if (c[2] / c[0] > b / r) {
            tmax = t;
        } else {
            tmin = t;
        }
        t = (tmax + tmin) * 0.5;
    } while (tmax - tmin > 0.1);
    *temperature = t;
    const double factor = (c[1] / c[0]) / (g / r);
    // A white without red and green (0/0) says nothing about green: keep it neutral.
    *green = std::isnan(factor) ? 1.0 : std::clamp(factor, 0.2, 2.5);
}

void ZRFX_ColorTemperatureF(float* output, const float* input, std::size_t width, std::size_t height,
                            float temperature, float tint) {
    // A tint of zero or less (or NaN) would divide the green away; callers mean "no tint" by it.
    if (!(tint > 0.0f)) tint = 1.0f;
    const float* row = blackBodyWhiteBalance[blackBodyRow(temperature)];
    const float red = row[0];
    const float green = row[1] / tint;
    const float blue = row[2];
    const auto& m = CIE_RGB_XYZ;
    const auto& n = CIE_XYZ_RGB;
    const float x = static_cast<float>(0.4887 * red + 0.1762 * green + 0.0 * blue);
    const float y = static_cast<float>(0.3107 * red + 0.813 * green + 0.0102 * blue);
    const float z = static_cast<float>(0.2006 * red + 0.0108 * green + 0.9898 * blue);
    // The numerators are X, Y, Z of the 5400 K row, so 5400 K with tint 1 is the identity.
    const float exponentR = 1.0f / (0.6373599f / x);
    const float exponentG = 1.0f / (1.0038007f / y);
    const float exponentB = 1.0f / (0.9057393f / z);

    vx::parallelRows(height, [&](std::size_t rowIndex) {
        const float* in = input + rowIndex * width * 4;
        float* out = output + rowIndex * width * 4;
        for (std::size_t i = 0; i < width; ++i) {
            const float r1 = std::pow(in[4 * i + 1], exponentR);
            const float g1 = std::pow(in[4 * i + 2], exponentG);
            const float b1 = std::pow(in[4 * i + 3], exponentB);
            const float x1 = m[0][0] * r1 + m[0][1] * g1 + m[0][2] * b1;
            const float y1 = m[1][0] * r1 + m[1][1] * g1 + m[1][2] * b1;
            const float z1 = m[2][0] * r1 + m[2][1] * g1 + m[2][2] * b1;
            out[4 * i + 0] = 1.0f;
            out[4 * i + 1] = clamp01(n[0][0] * x1 + n[0][1] * y1 + n[0][2] * z1);
            out[4 * i + 2] = clamp01(n[1][0] * x1 + n[1][1] * y1 + n[1][2] * z1);
            out[4 * i + 3] = clamp01(n[2][0] * x1 + n[2][1] * y1 + n[2][2] * z1);
        }
    });
}
