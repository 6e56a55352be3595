#pragma once
// Edge-extended filters of packed images (rows follow each other without
// padding). A sample outside the image repeats the nearest border sample, so
// the borders are filtered like the inside. The kernel is applied as written
// (kernel[i][j] weighs the sample j − kw/2 columns right and i − kh/2 rows down
// of the output pixel), and its sides must be odd. Rows run concurrently; the
// result does not depend on how many threads take part. src and dst must be
// different buffers.

#include <cstdint>

#include "platform/Error.h"

namespace vx {

// dst = bias + Σ kernel · src over the neighbourhood of each pixel of a float plane.
Status convolvePlanarF(const float* src, float* dst, int width, int height, const float* kernel,
                       int kernelHeight, int kernelWidth, float bias = 0.0f);

// The same on each of the four channels of a four-float-a-pixel image.
Status convolveARGBFFFF(const float* src, float* dst, int width, int height, const float* kernel,
                        int kernelHeight, int kernelWidth, float bias = 0.0f);

// Mean of each channel of a four-byte-a-pixel image over a kernelHeight × kernelWidth box,
// rounded to the nearest byte (halves up).
Status boxConvolveARGB8888(const std::uint8_t* src, std::uint8_t* dst, int width, int height,
                           int kernelHeight, int kernelWidth);

}  // namespace vx
