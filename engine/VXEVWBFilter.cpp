#include "engine/VXEVWBFilter.h"

#include "engine/ColorTemperature.h"
#include "engine/VXImage.h"

#include "platform/Log.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>

namespace {

// The curve is the same for every image and every filter, so it is computed once.
const VXEVWBFilter::ToneCurve& toneCurve() {
    static const VXEVWBFilter::ToneCurve curve = [] {
        VXEVWBFilter::ToneCurve c{};
        for (std::size_t i = 0; i < c.size(); ++i) {
            const float h = float(i) / 65535.0f;
            if (h >= 1.0f) {
                c[i] = 65535;
                continue;
            }
            double v;
            if (h < 0.04045f)
                v = h * 4.698321210196409 * 65535;
            else
                v = std::pow(h * 1.0245905198345644 - 0.02459051983456436, 0.40666651537032183) * 65536;
            c[i] = v < 65535 ? std::uint16_t(v) : std::uint16_t(65535);
        }
        return c;
    }();
    return curve;
}

// Callers mean "no tint" by a tint of zero or less; dividing by it would
// leave infinities in the multipliers.
float usableTint(float tint) { return tint > 0.0f ? tint : 1.0f; }

// Both buffers must hold the input's pixels; anything less is a caller's
// mistake that must not turn into writes past a buffer.
bool buffersFit(const VXImage& input, const VXImage& output, const char* operation) {
    const std::uint64_t need = input.imageWidth() * input.imageHeight();
    if (input.data() && output.data() && output.imageWidth() * output.imageHeight() >= need) return true;
    VX_LOG_ERROR("%s: the images have no pixels or the output is smaller than the input", operation);
    return false;
}

// round(x × 65535) to nearest, ties to even, clamped to the table; NaN counts
// as 0. Adding and taking away 1.5 · 2²³ rounds in the default rounding mode
// without a library call per sample.
inline std::size_t curveIndex(float x) {
    float v = x * 65535.0f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    constexpr float kRound = 12582912.0f;
    return std::size_t((v + kRound) - kRound);
}

}  // namespace

void GetWBFromTemp(float multipliers[3], float* scale, CamData camData, float temperature, float tint) {
    double rgb[3];
    Temperature_to_RGB(rgb, temperature);
    rgb[1] /= usableTint(tint);

    double m[3];
    bool usable = true;
    for (int c = 0; c < 3; ++c) {
        double response = 0;
        for (int j = 0; j < 3; ++j) response += (1.0 / camData.pre_mul[c]) * camData.cam_rgb[c][j] * rgb[j];
        m[c] = 1.0 / response;
        usable = usable && std::isfinite(m[c]) && m[c] > 0;
    }
    // A record without a usable multiplier or response (a zero sum) balances
    // nothing rather than dividing by zero.
    if (!usable) m[0] = m[1] = m[2] = 1.0;

    const double smallest = std::min({m[0], m[1], m[2]});
    double largest = 0;
    for (double& v : m) {
        v /= smallest;
        largest = std::max(largest, v);
    }
    const double s = 1.0 / largest;
    const double rgbMax = camData.rgbMax > 0 ? camData.rgbMax : 65535;
    for (int c = 0; c < 3; ++c) multipliers[c] = float(m[c] * s / (rgbMax * (1.0 / 65536)));
    if (scale) *scale = float(s);
}

VXEVWBFilter::VXEVWBFilter() : gammaCurve_(toneCurve()) {}

void VXEVWBFilter::setHistogramImage(std::shared_ptr<VXImage> image) {
    if (image == histogramImage_) return;
    histogramImage_ = std::move(image);
    calculateRAWScale();
    scaleCalculated_ = true;
}

void VXEVWBFilter::calculateRAWScale() {
    if (!histogramImage_) return;
    gammaCurve_ = toneCurve();
}

void VXEVWBFilter::filterRawImage(const VXImage& input, VXImage& output, float temperature, float tint,
                                  float exposure) {
    filterRawImageOutputTemperatureTintExposureCalculateScale(input, output, temperature, tint, exposure, false);
}

void VXEVWBFilter::filterRawImageOutputTemperatureTintExposureCalculateScale(const VXImage& input, VXImage& output,
                                                                             float temperature, float tint,
                                                                             float /*exposure*/,
                                                                             bool /*calculateScale*/) {
    processRawImage(input, output, temperature, tint);
    applyRawGamma(output, output);
}

void VXEVWBFilter::processRawImage(const VXImage& input, VXImage& output, float temperature, float tint) {
    if (!buffersFit(input, output, "processRawImage")) return;
    const CamData cam = input.camData();
    float ref[3], mul[3], s = 1;
    GetWBFromTemp(ref, nullptr, cam, 6500, 1.0f);
    GetWBFromTemp(mul, &s, cam, temperature, tint);
    // mul / ref taken once, so equal multipliers leave the samples exactly as they are.
    const float k[3] = {mul[0] / ref[0], mul[1] / ref[1], mul[2] / ref[2]};
    float matrix[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) matrix[i][j] = float(cam.rgb_cam[i][j]);

    const std::size_t width = input.imageWidth();
    const float* in = input.data();
    float* out = output.data();
    vx::parallelRows(input.imageHeight(), [&](std::size_t y) {
        const float* src = in + y * width * 4;
        float* dst = out + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
            float v[3];
            for (int c = 0; c < 3; ++c) v[c] = std::min(s, src[c + 1] * k[c]) / s;
            float p[3];
            for (int i = 0; i < 3; ++i) p[i] = matrix[i][0] * v[0] + matrix[i][1] * v[1] + matrix[i][2] * v[2];
            const float m = std::max({p[0], p[1], p[2]});
            if (m > 1.0f) {
                const float f = ((m - 1.0f) * 0.25f + 1.0f) / m;
                for (float& c : p) c *= f;
            }
            dst[0] = 0.0f;
            for (int c = 0; c < 3; ++c) dst[c + 1] = std::clamp(p[c], 0.0f, 1.0f);
        }
    });
}

void VXEVWBFilter::applyRawGamma(const VXImage& input, VXImage& output) {
    if (!buffersFit(input, output, "applyRawGamma")) return;
    const std::size_t width = input.imageWidth();
    const float* in = input.data();
    float* out = output.data();
    const std::uint16_t* curve = gammaCurve_.data();
    vx::parallelRows(input.imageHeight(), [&](std::size_t y) {
        const float* src = in + y * width * 4;
        float* dst = out + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = 1.0f;
            for (int c = 1; c < 4; ++c) dst[c] = float(curve[curveIndex(src[c])]) / 65535.0f;
        }
    });
}

void VXEVWBFilter::filterNormalImage(const VXImage& input, VXImage& output, float temperature, float tint,
                                     float /*exposure*/) {
    tint = usableTint(tint);
    if (temperature == 6500.0f && tint == 1.0f) return;
    if (!buffersFit(input, output, "filterNormalImage")) return;
    ZRFX_ColorTemperatureF(output.data(), input.data(), input.imageWidth(), input.imageHeight(), temperature, tint);
}
