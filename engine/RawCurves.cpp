#include "engine/RawCurves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ColorTemperature.h"

void getBlackBodyColorR(float* red, float* green, float* blue, float temperature) {
    const float index = std::trunc((temperature - 2000.0f) / 100.0f);
    const int row = index >= 380.0f ? 380 : index > 0.0f ? int(index) : 0;  // NaN takes the first row
    *red = blackBodyWhiteBalance[row][0];
    *green = blackBodyWhiteBalance[row][1];
    *blue = blackBodyWhiteBalance[row][2];
}

void GetWBFromTemp(std::int64_t multipliers[3], std::int64_t* scale, float temperature, float green, CamData camera) {
    double rgb[3];
    Temperature_to_RGB(rgb, temperature);
    if (green != 0.0f && std::isfinite(green)) rgb[1] /= green;

    double m[3];
    bool usable = true;
    for (int c = 0; c < 3; ++c) {
        double response = 0;
        for (int j = 0; j < 3; ++j) response += (1.0 / camera.pre_mul[c]) * camera.cam_rgb[c][j] * rgb[j];
        m[c] = 1.0 / response;
        usable = usable && std::isfinite(m[c]) && m[c] > 0;
    }
    if (!usable) m[0] = m[1] = m[2] = 1.0;
    const double smallest = std::min({m[0], m[1], m[2]});
    for (double& v : m) v /= smallest;
    const double s = 65535.0 / std::max({m[0], m[1], m[2]});
    // A record without a white level counts as a full 16-bit range.
    const double white = camera.rgbMax > 0 ? double(camera.rgbMax) : 65535.0;
    for (int c = 0; c < 3; ++c) multipliers[c] = std::int64_t(m[c] * s * 65535.0 / white);
    if (scale) *scale = std::int64_t(std::floor(s));
}

namespace {

// f with f / (1 − exp(−f)) = e, for e > 1.
double compressionExponent(double e) {
    auto g = [](double f) { return f / (1.0 - std::exp(-f)); };
    double f = e < 2.0 ? (e - 1.0) * 0.5 : e;
    // The iteration contracts (its derivative lies in 0..0.5), so the cap is never met on real input.
    for (int round = 0; round < 100000; ++round) {
        f = f + e - g(f);
        if (round >= 99 && std::trunc(g(f) - e) == 0.0) break;
    }
    return f;
}

}  // namespace

void BuildEVGammaCurve(std::int64_t maximum, std::uint16_t curve[65536], float linearLimit, float gamma) {
    std::vector<std::uint16_t> base(65536);
    const float e = float(maximum) * (1.0f / 65536.0f);
    if (maximum <= 65536 || !(e > 1.0f)) {
        for (int i = 0; i < 65536; ++i) base[std::size_t(i)] = std::uint16_t(i);
    } else {
        const double f = compressionExponent(double(e));
        const double denominator = 1.0 - std::exp(-f);
        for (int i = 0; i < 65536; ++i)
            base[std::size_t(i)] = std::uint16_t((1.0 - std::exp(-f * double(i) / 65536.0)) / denominator * 65535.0);
    }

    double l = linearLimit, p = 0, a = 0, h = 0, slope = 1;
    const float dl = gamma * linearLimit;
    if (linearLimit < 1.0f && dl != 1.0f) {
        const double d = gamma;
        p = (1.0 - l) * d / (1.0 - double(dl));
        a = (p - 1.0) * l;
        h = 1.0 / (a + 1.0);
        a = a * h;
        // With no linear part (l ≤ 0) the slope is never used.
        if (l > 0.0) slope = std::pow(l * h + a, p) / l;
    } else {
        // No usable gamma (a linear limit of 1 or more, or parameters that
        // would divide by zero): the curve is the base table.
        l = 1.0;
    }
    for (int i = 0; i < 65536; ++i) {
        const double v = base[std::size_t(i)];
        const double y = l * 65536.0 > v ? v * slope : std::pow(v * h / 65536.0 + a, p) * 65536.0;
        curve[i] = y < 65535.0 ? std::uint16_t(std::max(0.0, y)) : 65535;
    }
}
