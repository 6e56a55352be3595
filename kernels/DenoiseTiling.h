#pragma once
// How the block-matching denoiser cuts an image into bordered tiles and where
// it puts its reference patches inside a tile.

#include <cstdint>
#include <vector>

// Clears list and appends start, start + step, ... while below n − start, then
// n − start − 1 when the last value is below it. With n = W − 7, start 8 and
// step 5 the list ends at W − 16, so the last reference plus its search reach
// ends on the bordered tile's last pixel.
void ind_initialize(std::vector<std::uint32_t>& list, std::uint32_t n, std::uint32_t start, std::uint32_t step);

// The number of values ind_initialize appends for the same arguments.
std::uint32_t ind_size(std::uint32_t n, std::uint32_t start, std::uint32_t step);

namespace vx {

inline constexpr int kVXDenoiseTileSide = 512;
inline constexpr int kVXDenoiseColorBorder = 17;  // vx_denoise
inline constexpr int kVXDenoisePlaneBorder = 16;  // vx_denoise_luma and vx_denoise_gray
inline constexpr std::uint32_t kVXDenoiseReferenceStart = 8;
inline constexpr std::uint32_t kVXDenoiseReferenceStep = 5;

// The matching threshold for noise level σ (grey levels of an 8-bit scale).
float denoiseMatchingThreshold(float sigma);

// Tiles across (columns) and down (rows) for an extent: ceil(extent / 512) in single precision.
int denoiseTileCount(int extent);

// First pixel and pixel count of tile `index` of `tiles` along an extent;
// the sides differ by at most one.
struct DenoiseTileSpan {
    int first;
    int count;
};
DenoiseTileSpan denoiseTileSpan(int extent, int tiles, int index);

// Border rules mapping a bordered-tile coordinate to an image coordinate in [0, n − 1].
int denoiseMirror(int u, int n);  // the edge pixel is not repeated
int denoiseClamp(int u, int n);

}  // namespace vx
