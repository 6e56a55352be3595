#pragma once
// Turning a bitmap about its centre, for thumbnails that follow the photo's
// orientation.

#include "platform/Bitmap.h"

#include <memory>

namespace vx {

// The bitmap turned counter-clockwise by degrees (taken modulo 360 in single
// precision). 0 answers the bitmap itself; ±90 and ±270 exchange width and
// height and ±180 keeps the size, each moving pixels exactly; any other angle
// gives a square of side max(width, height) + 20 with the turned bitmap
// centred and bilinearly resampled, the uncovered pixels 0. Bitmaps with 8-bit
// samples only (any number of samples a pixel); others, and a bitmap whose
// pixels cannot be had, give null.
std::shared_ptr<const Bitmap> imageRotated(std::shared_ptr<const Bitmap> image, float degrees);

}  // namespace vx
