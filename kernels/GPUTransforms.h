#pragma once
// Transform routines that run on the OpenCL context's device (VXCLContext.h).
// Without a valid context they leave their outputs as they were.

#include <cstdint>

// The forward 8 × 8 DCT of every patch position of source (width × height
// floats) into destination (width × height × 64 floats, the layout of
// _dct_CPU): positions with x < width − 8 and y < height − 8 are written,
// the others are left. Answers whether the device's result was written.
bool VX_DCT8x8(const float* source, float* destination, std::int32_t width, std::int32_t height);
