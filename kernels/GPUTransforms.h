#pragma once
// Transform routines that run on the OpenCL context's device (VXCLContext.h).
// Without a valid context they leave their outputs as they were.

#include <cstdint>

// The forward 8 × 8 DCT of every patch position of source (width × height
// floats) into destination (width × height × 64 floats, the layout of
// _dct_CPU): positions with x < width − 8 and y < height − 8 are written,
// the others are left. Answers whether the device's result was written.
bool VX_DCT8x8(const float* source, float* destination, std::int32_t width, std::int32_t height);

// For every reference (column list entry c, row list entry r), the N nearest
// p × p patches of image within offsets −8 to 7, by mean squared difference,
// leaving out those further than threshold: N + 1 floats per reference at
// (r × nCol + c) × (N + 1) of output, the count found, then the position
// indices y × width + x in increasing distance (−1 where fewer were found;
// exact for images up to 2^24 pixels). Answers whether output was written.
bool patches_gcl(const std::uint32_t* columns, const std::uint32_t* rows, std::int32_t nCol, std::int32_t nRow,
                 const float* image, std::int32_t width, float threshold, std::int32_t height, std::int32_t p,
                 std::int32_t N, float* output);

// For every reference and every offset of a K × K window centred on it (row
// offset i − K/2, column offset j − K/2, positions clamped so the patch stays
// inside), the sum of squared differences of the p × p patches into distances
// and the candidate's position index into positions, at (ref × K + i) × K + j.
bool precompute_BM2_gcl(const std::uint32_t* columns, const std::uint32_t* rows, std::int32_t nCol,
                        std::int32_t nRow, const float* image, std::int32_t width, std::int32_t height,
                        std::int32_t K, std::int32_t p, float* distances, float* positions);
