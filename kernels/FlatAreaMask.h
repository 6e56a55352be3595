#pragma once
// The flat-area mask: large areas of nearly equal luma (sky, walls, smooth
// backgrounds), where the smooth-area effect may smooth harder. ARGB float
// images, four floats a pixel (alpha, red, green, blue), rows packed.

#include <cstdint>

// Groups 8-connected pixels whose neighbour-to-neighbour luma differs by at most
// tolerance into regions; regions of at least minFlatArea pixels are flat, and
// so are the 8-connected islands of non-flat pixels of at most maxIslandArea
// pixels. Writes 1.0 (flat) or 0.0 into channel 0 of every dst pixel and leaves
// channels 1 to 3. Advances the progress counters by width / 2 per row in each
// of its two labelling passes. Without working memory it logs and marks nothing flat.
void smoothGroup(const float* src, float* dst, std::int32_t width, std::int32_t height, std::int32_t minFlatArea,
                 std::int32_t maxIslandArea, float tolerance);

// 0 as soon as a pixel has a NaN in red, green or blue, else 1; alpha is not tested.
int validatePixelsARGBFFFF(const float* pixels, std::int32_t width, std::int32_t height);

// Draws superpixel borders onto an image: red, green and blue of dst become
// the source in 8 bits (truncated; values outside 0–1 clamped) with the
// borders of superpixels grid step trunc(width × stepFactor / 10) apart (at
// least 1, at most the larger side) painted white and their neighbours black.
// The segmentation reads the red byte as blue and the blue byte as red.
// Alpha of dst is not written; compactnessFactor is not used by the
// segmentation.
void slic(const float* src, float* dst, std::int32_t width, std::int32_t height, float stepFactor,
          float compactnessFactor);

namespace vx {
// While set, the mask's working memory fails as if memory had run out, so tests can reach the fallback.
void failFlatAreaMaskAllocationsForTesting(bool fail);
}  // namespace vx
