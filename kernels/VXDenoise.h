#pragma once
// The block-matching noise-reduction engine: for every reference patch of
// 8 × 8 pixels on a grid it gathers the 16 most similar patches of a guide
// plane, filters the group in a DCT and Walsh–Hadamard domain with a hard
// threshold and blends the patches back with a Kaiser window. Images are
// processed in tiles of at most 512 × 512 pixels with a mirrored border.
//
// ARGB images are four floats a pixel (alpha, red, green, blue), rows packed;
// planes one float a pixel. The noise level is amount × 100, read as grey
// levels of an 8-bit scale. Every entry runs on the caller's thread, fans its
// rows out to the row loop and returns when the destination is written; two
// calls may run at once, and the result does not depend on the thread count.

#include <cstdint>

// Denoises red, green and blue of source with matching on the luma of guide.
// Writes 1.0 into every alpha of source first; writes red, green and blue of
// destination clamped to [0, 1] and leaves its alpha. source != destination.
void vx_denoise(float* source, const float* guide, float* destination, std::int32_t width, std::int32_t height,
                float amount);

// Denoises the luma of source (its own guide) and recombines it with the
// source's chroma into red, green and blue of destination, not clamped; the
// source's alpha scales the threshold. Leaves destination's alpha.
void vx_denoise_luma(const float* source, float* destination, std::int32_t width, std::int32_t height, float amount);

// Denoises one plane with matching on the guide plane; not clamped.
void vx_denoise_gray(const float* source, const float* guide, float* destination, std::int32_t width,
                     std::int32_t height, float amount);

// The engine's share of a work estimate: it adds nothing.
void vx_denoiseCalcProgress(std::int32_t width, std::int32_t height, std::int64_t* work);

// Whether the tiles run on the GPU; decided once per process on the first call.
bool can_use_GPU();
