#pragma once
// How much of the unfiltered input the luminance noise reduction mixes back
// into a preview rendered below full scale. A reduced preview averages the
// noise away already, and the full filter there looks smeared; a full-size
// render (and every export) keeps the whole result.

#include "engine/VXPreprocessor.h"

#include <cmath>
#include <cstdint>

namespace vx::zoomfade {

// The rendering scale in per cent: 100 × width ÷ the width of the photo's
// rectangle the input covers. A crop width of 0 (no cut known) gives infinity.
inline double scalePercent(std::uint64_t width, const VXPreprocessor& preprocessor) {
    return 100.0 * double(width) / preprocessor.cropRect().width();
}

// The share of the input at a scale: 0 above 90 %, (1 − z/100)^1.2 otherwise.
inline float inputShare(double scalePercent) {
    if (!(scalePercent <= 90.0)) return 0.f;
    return float(std::pow(1.0 - scalePercent / 100.0, 1.2));
}

}  // namespace vx::zoomfade
