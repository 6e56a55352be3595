#pragma once
// The film-like exposure curve: a value goes back through an S-shaped tone
// curve to a linear exposure, is multiplied by a gain and comes forward through
// the same curve, so brightening compresses towards white instead of clipping.
// The tables are built once, on first use, and only read afterwards, from any
// thread.

#include <cmath>
#include <cstdint>
#include <vector>

struct CurvePoint {
    float x;
    float y;
};

// The 17 control points both curves interpolate.
extern const CurvePoint expCurvePoints[17];

// The Lagrange polynomial through points[0..count−1] at x, evaluated in float in
// a fixed order so the tables come out the same on every machine.
float spline(const CurvePoint* points, std::int32_t count, float x);

// Curve sources: fill the 65535 forward samples, each clamped to 0..1.
struct CTableCurveLightness {
    static void get(float* forward);  // sample i at (i × 0.95) / 65535
};
struct CTableCurveDarkness {
    static void get(float* forward);  // sample i at i / 65535
};

template <class CurveSource, int TableSize>
class CExposure {
public:
    CExposure() : tables_(2 * std::size_t(TableSize)) { generateCurve(); }

    // forward[i]: the curve at sample i. inverse[j]: the input (0..1) whose output is j / (TableSize − 1).
    const float* forward() const { return tables_.data(); }
    const float* inverse() const { return tables_.data() + TableSize; }

    // trunc(x × TableSize), then held inside 0..TableSize − 1 (NaN reads slot 0).
    static std::int32_t index(float x) {
        const float scaled = x * float(TableSize);
        if (!(scaled >= 0.0f)) return 0;
        if (scaled >= float(TableSize - 1)) return TableSize - 1;
        return std::int32_t(scaled);
    }

    // Not clamped: with contrast below 1 results outside 0..1 occur, and callers clamp.
    float apply(float value, float gain, float contrast, float pivot) const {
        const float x = (value - pivot) * contrast + pivot;
        const float e = gain * inverse()[index(x)];
        return (forward()[index(e)] - pivot) / contrast + pivot;
    }

    void generateCurve() {
        float* fwd = tables_.data();
        float* inv = tables_.data() + TableSize;
        CurveSource::get(fwd);
        for (int j = 0; j < TableSize; ++j) inv[j] = -1.0f;
        for (int i = 0; i < TableSize; ++i)
            inv[int(double(fwd[i]) * double(TableSize - 1))] = float(i / double(TableSize));
        for (int j = 0; j < TableSize; ++j)
            if (inv[j] < 0.0f) inv[j] = j == 0 ? 0.0f : inv[j - 1];
    }

private:
    std::vector<float> tables_;  // forward, then inverse
};

using CExposureL = CExposure<CTableCurveLightness, 65535>;
using CExposureD = CExposure<CTableCurveDarkness, 65535>;

const CExposureL& exposureInstanceL();
const CExposureD& exposureInstanceD();

// exposureInstanceD().apply(value, gain, contrast, pivot).
float apply_exposure(float value, float gain, float contrast, float pivot);

float pixel_value_from_exposureL(float x);
float pixel_value_from_exposureS(float x);
float exposure_from_pixel_valueL(float x);
float exposure_from_pixel_valueS(float x);
