#pragma once
// Joint-RGB block-matching denoiser (first, hard-threshold step of
// collaborative filtering): for every pixel up to 16 similar 8 × 8 blocks on
// a sparse grid around it are grouped with one distance over red, green and
// blue, transformed (2-D DCT per block, Walsh–Hadamard across the group),
// small coefficients zeroed, transformed back and accumulated with weight
// 1 − distance. Single-threaded. Alpha is never touched.

#include <cstddef>
#include <cstdint>

// One candidate block: its centre pixel and its distance to the reference.
struct dist_t {
    std::int32_t x, y;
    float distance;
};

// Prints "fbm3d:[WxH] amount:T" first. dst may be src. Images under 3 pixels
// in either direction, and any allocation failure, copy red, green and blue
// of the source. Pixels no block reaches with a positive weight keep the
// source's colour (weights below zero count as zero).
void fbm3d_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float threshold);

// In-place Walsh–Hadamard transform of count floats (a power of two), natural
// order, not normalised: applied twice it multiplies by count.
void fwht_non_seq_non_norm(float* values, int count);

// The orthonormal 16-point DCT-II (flag 1) or its inverse (flag −1); any other
// flag prints an error line and writes nothing.
void DCT1D16(const float* source, float* destination, int flag);
// The same on the rows and then the columns of a row-major 16 × 16 block.
void DCT2D16x16(float* block, int flag);

namespace vx::fbm3d {
// The candidates of reference (x, y) in a width × height image, in search
// order, before padding. For tests.
std::size_t candidates(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, dist_t* out);
// The group size for a number of records: the smallest power of two not
// below min(records, 16), at least 2.
int groupSize(std::size_t records);
// Pads records to the group size with copies of the first and moves the NN
// smallest distances to the front in ascending order; returns NN.
int selectGroup(dist_t* records, std::size_t& count);
// Bytes the block store may take at once; larger images are filtered in
// bands of rows with the same result.
inline constexpr std::size_t kBlockStoreBudget = std::size_t(256) << 20;
// fbm3d_denoise with bands of the given number of reference rows (at least 1), without the line on standard output.
void denoiseInBands(const float* src, float* dst, std::int32_t width, std::int32_t height, float threshold,
                    std::size_t bandRows);
}  // namespace vx::fbm3d
