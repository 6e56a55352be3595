#pragma once
// The multi-scale patch denoiser: every 17 × 17 neighbourhood of a plane is
// compared with the neighbourhood at the same relative place in reduced copies
// of the plane, and the reduced (smoother) one takes its place where the two
// agree within sigma² (mean squared difference). Overlapping neighbourhoods are
// blended with a fixed Gaussian window.
//
// ARGB buffers are four floats a pixel (alpha, red, green, blue), rows packed;
// the entries read red, green and blue of the source, write red, green and blue
// of the destination and never touch alpha. The destination may be the source.
// Every entry returns when the destination is written; rows are split into bands
// over all cores and the result does not depend on the thread count. Each entry
// advances the progress counters by about width × height. When its working
// memory cannot be had, an entry logs it and copies the source to the destination.

#include <cstdint>

// Colour-noise reduction: luma stays untouched at full size, the two chroma
// planes are reduced by `reduction`, denoised with sigma = 0.2 × amount,
// smoothed by the guided filter when smooth > 0 and enlarged again. Images
// whose reduced chroma would be under 2 samples on a side are copied.
// The unused arguments keep the effect's call as it is.
void fpbd_denoise_color_only(const float* source, const float* unused, float* destination, std::int32_t width,
                             std::int32_t height, float scale, float smooth, float unused1, float unused2,
                             float unused3, float amount, float reduction);

// The same denoising on red, green and blue at full size; sigma = 0.2 × amount.
void fpbd_denoise(const float* source, const float* unused, float* destination, std::int32_t width,
                  std::int32_t height, float scale, float unused1, float amount);

// One float plane; sigma = amount. Prints one line describing the call to standard output first.
void fpbd_denoise_gray(const float* source, const float* unused, float* destination, std::int32_t width,
                       std::int32_t height, float scale, float smooth, float amount);

namespace vx::fpbd {

// Read-only views of the shared tables, for checks of their values.
// Weight of the blending window at offsets −8 ≤ dy, dx ≤ 8 from the centre.
float windowWeight(int dy, int dx);
// Weight the similarity table gives a mean squared patch difference; distances
// past the table's end get its last entry.
float similarityWeight(float distance);

// While set, every plane the denoiser asks for fails as if memory had run out,
// so tests can reach the fallback.
void failPlaneAllocationsForTesting(bool fail);

}  // namespace vx::fpbd
