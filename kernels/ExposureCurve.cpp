/*
 * Supplies the control points, the polynomial through them and the two shared curve tables. Each
 * table's constructor calls its curve source, which samples spline into the forward half, and the
 * inverse half is then derived from that. The free functions at the end only look values up in
 * these instances.
 */
#include "kernels/ExposureCurve.h"

#include <algorithm>

namespace {

// Must equal the TableSize of CExposureL and CExposureD: get writes this many floats, and the
// inverse half starts right behind them.
constexpr int kTableSize = 65535;

// Scales a grid of 13 by 315 units to 0..1, so point(13, 315) is (1, 1).
constexpr CurvePoint point(double a, double b) { return CurvePoint{float(a / 13.0), float(b / 315.0)}; }

template <class Input>
void fillForward(float* forward, Input input) {
    for (int i = 0; i < kTableSize; ++i)
        forward[i] = std::clamp(spline(expCurvePoints, 17, input(i)), 0.0f, 1.0f);
}

}  // namespace

const CurvePoint expCurvePoints[17] = {
    point(-1, -1),     point(0, 0),      point(0.3, 0),    point(1, 1.5),     point(2, 6),     point(3, 13.5),
    point(4, 25),      point(5, 51),     point(6, 106),    point(7, 182.5),   point(8, 253.5), point(9, 295),
    point(10, 308.5),  point(11, 313),   point(12, 314),   point(12.5, 314.5), point(13, 315),
};

// At a control point its own basis is 1 and the others are 0, so the curve passes through it. The
// x values must be distinct, or a divisor is zero.
float spline(const CurvePoint* points, std::int32_t count, float x) {
    float sum = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        float basis = 1.0f;
        for (std::int32_t j = 0; j < count; ++j)
            if (j != i) basis *= (x - points[j].x) / (points[i].x - points[j].x);
        sum += points[i].y * basis;
    }
    return sum;
}

void CTableCurveLightness::get(float* forward) {
    fillForward(forward, [](int i) { return float(i) * 0.95f / float(kTableSize); });
}

void CTableCurveDarkness::get(float* forward) {
    fillForward(forward, [](int i) { return float(i) / float(kTableSize); });
}

const CExposureL& exposureInstanceL() {
    // A function-local static is built by the first caller while concurrent callers wait.
    static const CExposureL instance;
    return instance;
}

const CExposureD& exposureInstanceD() {
    static const CExposureD instance;
    return instance;
}

float apply_exposure(float value, float gain, float contrast, float pivot) {
    return exposureInstanceD().apply(value, gain, contrast, pivot);
}

float pixel_value_from_exposureL(float x) { return exposureInstanceL().forward()[CExposureL::index(x)]; }
float pixel_value_from_exposureS(float x) { return exposureInstanceD().forward()[CExposureD::index(x)]; }
float exposure_from_pixel_valueL(float x) { return exposureInstanceL().inverse()[CExposureL::index(x)]; }
float exposure_from_pixel_valueS(float x) { return exposureInstanceD().inverse()[CExposureD::index(x)]; }
