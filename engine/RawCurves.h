#pragma once
// Integer and 16-bit forms of the RAW colour routines: the black-body white of
// a temperature, integer channel multipliers for a temperature and green
// factor, and a 16-bit tone curve (exposure compression of values above 16
// bits, then a gamma with a linear toe).

#include <cstdint>

#include "engine/CamData.h"

// The row of blackBodyWhiteBalance for clamp(trunc((temperature − 2000) / 100), 0, 380).
void getBlackBodyColorR(float* red, float* green, float* blue, float temperature);

// The daylight white of the temperature (green divided by `green`) through the
// camera's response, relative to the smallest, scaled so the largest is 65535,
// times 65535 / rgbMax and truncated. scale (when not null) gets floor of that
// scale. A record whose response is not usable balances nothing (all equal).
void GetWBFromTemp(std::int64_t multipliers[3], std::int64_t* scale, float temperature, float green, CamData camera);

// Fills 65536 entries. Values up to `maximum` are first compressed into 16
// bits when maximum exceeds 65536; then a gamma with a linear part below
// linearLimit (linearLimit ≥ 1: no gamma).
void BuildEVGammaCurve(std::int64_t maximum, std::uint16_t curve[65536], float linearLimit, float gamma);
