#pragma once
// The per-tile stages of the block-matching denoiser on the CPU: matching on a
// guide plane, then per filtered plane the DCT of every patch, collaborative
// hard thresholding of every group, the inverse DCT, Kaiser-weighted
// accumulation and the division.
//
// Planes are bordered tiles of W × H floats, row-major; a patch is the 8 × 8
// block whose top-left pixel is (x, y), its position index y × W + x. Matches
// are 16 position indices per reference in reference order (r × nCol + c),
// the first being the reference itself. The group buffer holds 1024 floats a
// reference: 16 blocks of 64, block g belonging to match g.
//
// Every stage spreads its outer loop over the row loop of platform/Parallel.h
// and returns when it is done. Each stage's result is independent of the
// number of threads, to the bit.

#include "platform/BufferPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

// Outer product of the 8-point Kaiser window with β = 2, four decimals.
inline constexpr float kaiser_window[8][8] = {
    {0.1924f, 0.2989f, 0.3846f, 0.4325f, 0.4325f, 0.3846f, 0.2989f, 0.1924f},
    {0.2989f, 0.4642f, 0.5974f, 0.6717f, 0.6717f, 0.5974f, 0.4642f, 0.2989f},
    {0.3846f, 0.5974f, 0.7688f, 0.8644f, 0.8644f, 0.7688f, 0.5974f, 0.3846f},
    {0.4325f, 0.6717f, 0.8644f, 0.9718f, 0.9718f, 0.8644f, 0.6717f, 0.4325f},
    {0.4325f, 0.6717f, 0.8644f, 0.9718f, 0.9718f, 0.8644f, 0.6717f, 0.4325f},
    {0.3846f, 0.5974f, 0.7688f, 0.8644f, 0.8644f, 0.7688f, 0.5974f, 0.3846f},
    {0.2989f, 0.4642f, 0.5974f, 0.6717f, 0.6717f, 0.5974f, 0.4642f, 0.2989f},
    {0.1924f, 0.2989f, 0.3846f, 0.4325f, 0.4325f, 0.3846f, 0.2989f, 0.1924f},
};

// The hard-threshold factor the filter stage receives with σ.
inline constexpr float kVXDenoiseHardThresholdFactor = 0.010588235f;  // 2.7 / 255

inline constexpr int kVXDenoiseGroupSize = 16;

// Fills 16 matches per reference. The distance of a candidate is the sum of
// squared differences over its 64 pixels, rows outer, columns inner, in float.
// H and the matching threshold are not used.
void _denoise_BM_CPU(const std::uint32_t* columns, const std::uint32_t* rows, std::uint32_t nCol,
                     std::uint32_t nRow, const float* guide, int W, int H, float matchingThreshold,
                     std::uint32_t* matches);

// Filters one plane into the estimate plane (pixels of the outer border ring
// that no patch covers read 0). The last two floats are not used.
void _denoise_gcl_CPU(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches,
                      const std::uint32_t* columns, const std::uint32_t* rows, const float* channel,
                      const float* threshold, float* estimate, int W, int H, float sigma, float unused1,
                      float unused2);

// Forward DCT of every patch with x < W − 8 and y < H − 8, coefficients at
// 64 × (y × W + x); other positions are not written.
void _dct_CPU(const float* plane, float* dct, int W, int H);

// Groups, transforms across the group, hard-thresholds and transforms back,
// coefficients into the group buffer. The lists, W and H are not used.
void _denoise_stack_CPU(const std::uint32_t* columns, const std::uint32_t* rows, std::uint32_t nCol,
                        std::uint32_t nRow, const std::uint32_t* matches, float* stack, const float* dct,
                        const float* threshold, int W, int H, float factor, float sigma);

// Inverse DCT in place of every 64-float block, rows × blocksPerRow blocks.
void _idct_CPU(float* buffer, std::uint32_t blocksPerRow, std::uint32_t rows);

// Adds the groups of the references of one phase into the (weighted sum, sum
// of weights) accumulator. weights and H are not used.
void _apply_stack_CPU(std::uint32_t px, std::uint32_t py, std::uint32_t nCol, std::uint32_t nRow,
                      const std::uint32_t* matches, const float* stack, const float* weights, int W, int H,
                      float* accumulator);

// estimate = weighted sum / sum of weights; 0 where nothing was added.
void _aggregate_CPU(const float* accumulator, float* estimate, int W, int H);

// Number of list indices below n that are congruent to phase modulo 5.
std::uint32_t denoisePhaseCount(std::uint32_t n, std::uint32_t phase);

// The working buffers of the filter stage, reused across the tiles and
// planes of one call so that a call touches its memory once.
class BlockMatchingBuffers {
public:
    // Room for a W × H bordered tile with nRef references. Throws
    // std::bad_alloc when the memory is not there.
    BlockMatchingBuffers(int maxW, int maxH, std::size_t maxReferences);

    // The bytes such buffers take.
    static std::size_t bytesFor(int maxW, int maxH, std::size_t maxReferences);

    // Filters one plane as _denoise_gcl_CPU does; W, H and nCol × nRow within the reserved sizes.
    // Planes filtered one after another with the same matches share the work
    // the matches alone decide.
    void filterPlane(std::uint32_t nCol, std::uint32_t nRow, const std::uint32_t* matches, const float* channel,
                     const float* threshold, float* estimate, int W, int H, float sigma);

private:
    std::size_t pixels_;
    std::size_t references_;
    int maxW_;
    int ringWidth_;              // patch positions a row of the rings holds
    std::uint32_t ringColumns_;  // groups a row of the group ring holds
    std::size_t carriedFloats_;
    // From the buffer pool: a slider's renders call the filter at one size
    // again and again. The rings hold a few dozen rows of the row transforms,
    // the coefficients and the groups; the rows stream through them.
    BufferPool::Floats rowRing_;
    BufferPool::Floats dctRing_;
    BufferPool::Floats stackRing_;
    BufferPool::Floats sums_;             // weighted sums of the estimate
    BufferPool::Floats weights_;          // sums of weights
    // A wide tile streams in strips of columns; each keeps some of its
    // groups for the next (taken at the first such tile).
    BufferPool::Floats carried_[2];
    std::vector<std::uint8_t> used_;      // patch positions some group holds
    std::vector<std::int32_t> boxes_;     // per reference, the extent of its patches
    std::vector<std::int32_t> rowSpans_;  // per list row, the rows its patches cover
    // The matches that used_, boxes_, rowSpans_ and weights_ belong to (none while W is 0).
    std::vector<std::uint32_t> previousMatches_;
    int matchesW_ = 0;
    int matchesH_ = 0;
    std::uint32_t matchesCol_ = 0;
    std::uint32_t matchesRow_ = 0;
};

}  // namespace vx
