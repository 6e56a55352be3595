#pragma once
// Conversions between float and byte samples of packed images, and filling
// channels of a four-byte-a-pixel image. A "plane" here is any run of samples:
// pass width × 4 as the width to convert every channel of an interleaved image.

#include <cstdint>

#include "platform/Error.h"

namespace vx {

// 0.0 maps to 0 and 1.0 to 255, rounded to the nearest byte; values outside
// 0..1 (and NaN, as 0) are clamped.
Status convertPlanarFtoPlanar8(const float* src, std::uint8_t* dst, int width, int height);

// 0 maps to 0.0 and 255 to 1.0.
Status convertPlanar8toPlanarF(const std::uint8_t* src, float* dst, int width, int height);

// Sets channel c of every pixel to value for each bit c (0 to 3, channel 0
// first in memory) set in channelMask.
Status overwriteChannelsWithScalarARGB8888(std::uint8_t* pixels, int width, int height, std::uint8_t value,
                                           unsigned channelMask);

}  // namespace vx
