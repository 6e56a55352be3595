#pragma once
// The row workers of the block-matching denoiser that gain most from wide
// vectors: the matching of one list row, the filter and inverse transform of
// a run of its groups, and the same two steps one at a time for the staged
// pipeline. Each is built for several instruction sets (a
// scalar fallback, SSSE3, SSE4, AVX2, AVX-512) and the widest the processor has is
// chosen at the first call. Every build does the same float operations in the
// same order for every value (no fused multiply-add), so results agree to the
// bit whichever runs. Layouts are those of kernels/BlockMatchingCPU.h.

#include <cstdint>

namespace vx {

// Division by a number fixed for a whole plane without the divide
// instruction, which would cost more than the work around it: for every
// 32-bit n and 2 ≤ d < 2^32, n / d is the high word of n × ⌈2^64 / d⌉.
struct Divider {
    std::uint64_t magic;
    std::uint32_t divisor;
    explicit Divider(std::uint32_t d) : magic(~std::uint64_t{0} / d + 1), divisor(d) {}
    std::uint32_t quotient(std::uint32_t n) const {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
    }
    std::uint32_t remainder(std::uint32_t n) const { return n - quotient(n) * divisor; }
};

// Where the coefficients of patch position m = y × W + x are kept: at
// index(m) × 64 of a ring of rows, patch row y at row y mod rows, each row
// holding `stride` positions from x = first on. A ring as tall as the tile,
// W wide from 0, is a plain plane.
struct CoefficientRing {
    Divider rowOf;
    Divider rows;
    std::uint32_t stride;
    std::uint32_t first;
    CoefficientRing(std::uint32_t W, std::uint32_t rowCount, std::uint32_t stride, std::uint32_t first)
        : rowOf(W), rows(rowCount), stride(stride), first(first) {}
    std::uint32_t index(std::uint32_t m) const {
        const std::uint32_t y = rowOf.quotient(m);
        return rows.remainder(y) * stride + (m - y * rowOf.divisor) - first;
    }
};

// The 16 matches of each of the nCol references of the list row at pixel row
// y (column positions in columns), into matches[16 × c ...].
void matchListRow(const std::uint32_t* columns, std::uint32_t nCol, std::uint32_t y, const float* guide, int W,
                  std::uint32_t* matches);

// Filters the groups of references c0 to c1 − 1 of one list row (matches of
// reference c at matches + 16 × c) and transforms them back to pixels, group
// c at stack + 1024 × c. The coefficients are in dct as `ring` places them.
void filterInverseListRow(const std::uint32_t* matches, std::uint32_t c0, std::uint32_t c1, const float* dct,
                          const CoefficientRing& ring, const float* threshold, float factor, float sigma, float* stack);

// The filter alone of the nCol groups of one list row, coefficients into the
// group buffer, from a plane of coefficients (patch q at 64 × q).
void filterListRow(const std::uint32_t* matches, std::uint32_t nCol, const float* dct, const float* threshold,
                   float factor, float sigma, float* stack);

// The inverse DCT in place of `count` 64-float blocks.
void inverseBlocks(float* blocks, std::uint32_t count);

}  // namespace vx
