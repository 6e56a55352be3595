#pragma once
// 8 × 8 orthonormal DCT-II (row k of the basis is basis function k, so the
// inverse is the transpose) and an in-place two-dimensional Walsh–Hadamard
// transform of RGB triplets.
//
// Coefficient layout of a 64-float block: (vertical frequency v, horizontal
// frequency u) at 8 × v + u. Pixel layout: (row i, column j) at 8 × i + j.

#include <cstddef>
#include <cstdint>

// Entry (k, n) = s(k) × cos((2n + 1) k π / 16), s(0) = √(1/8), s(k) = 1/2,
// rounded to the nearest float.
inline constexpr float DCTbasis[8][8] = {
    {0.353553385f, 0.353553385f, 0.353553385f, 0.353553385f, 0.353553385f, 0.353553385f, 0.353553385f, 0.353553385f},
    {0.490392625f, 0.415734798f, 0.277785122f, 0.0975451618f, -0.0975451618f, -0.277785122f, -0.415734798f, -0.490392625f},
    {0.461939752f, 0.191341713f, -0.191341713f, -0.461939752f, -0.461939752f, -0.191341713f, 0.191341713f, 0.461939752f},
    {0.415734798f, -0.0975451618f, -0.490392625f, -0.277785122f, 0.277785122f, 0.490392625f, 0.0975451618f, -0.415734798f},
    {0.353553385f, -0.353553385f, -0.353553385f, 0.353553385f, 0.353553385f, -0.353553385f, -0.353553385f, 0.353553385f},
    {0.277785122f, -0.490392625f, 0.0975451618f, 0.415734798f, -0.415734798f, -0.0975451618f, 0.490392625f, -0.277785122f},
    {0.191341713f, -0.461939752f, 0.461939752f, -0.191341713f, -0.191341713f, 0.461939752f, -0.461939752f, 0.191341713f},
    {0.0975451618f, -0.277785122f, 0.415734798f, -0.490392625f, 0.490392625f, -0.415734798f, 0.277785122f, -0.0975451618f},
};

// flag 1: out[k] = Σ_n in[n] × DCTbasis[k][n]; flag −1: out[n] = Σ_k in[k] × DCTbasis[k][n].
// Any other flag prints an error line on standard output and writes nothing.
void DCT1D(const float* source, float* destination, int flag);

// In place: flag 1 turns the pixels of the block into coefficients, −1 back.
void DCT2D8x8(float* block, int flag);

// Forward transform of the patch whose top-left pixel is (x, y), written at
// 64 × (y × width + x) of destination; nothing when x ≥ width − 8 or y ≥ height − 8.
void DCT2D8x8(int x, int y, const float* source, float* destination, int width, int height);

// Inverse transform of block i of buffer in place, when i < count.
void iDCT2D8x8(std::size_t i, float* buffer, std::size_t count);

// iDCT2D8x8 for every block 0 to count − 1, on the calling thread.
void VX_iDCT8x8(float* buffer, std::size_t count);

// In-place orthonormal 2-D Walsh–Hadamard transform of width × height RGB
// triplets (three floats each, rows packed), rows then columns, each line in
// bit-reversed order. Width and height must be powers of two; the transform is
// its own inverse.
void walsh(float* triplets, int width, int height);
