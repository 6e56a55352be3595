#pragma once
// Sliding-window DCT denoiser: the 8 × 8 window around every pixel is
// transformed (orthonormal 2-D DCT per colour plane), coefficients below a
// hard threshold are zeroed, and the windows transformed back are averaged
// where they overlap.
//
// ARGB float images are four floats a pixel (alpha, red, green, blue), rows
// packed; alpha of dst is never written.

#include <cstdint>

// One window: red, green and blue planes of 8 × 8 floats, row-major.
struct patch_t {
    float r[64];
    float g[64];
    float b[64];
    // Forward and inverse 2-D DCT of the three planes in place.
    void DCT();
    void iDCT();
};

// The window of pixel (x, y) covers rows y − 4 … y + 3 and columns x − 4 … x + 3,
// clamped into the image. Every coefficient (the constant one included) whose
// magnitude is below threshold becomes 0. Windows are accumulated in raster
// order, so the result does not depend on the number of threads; they are made
// a band of rows at a time, so memory stays near 16 bytes a pixel for the sums.
// Without that memory the source colours are copied. dst may be src.
void fdct_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float threshold);
