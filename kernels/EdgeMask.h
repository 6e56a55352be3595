#pragma once
// Kernels that measure edges. Luma here is 0.299 R + 0.587 G + 0.114 B. The
// masks and gradients take the source first (unlike the blurs); the 3 × 3
// difference filter takes the destination first.
//
// Gradient image: an ARGB float image whose channel 1 holds a gradient
// magnitude, channel 2 the horizontal difference Gx and channel 3 the vertical
// difference Gy; channel 0 is not written.

#include <cstdint>

// Edge mask 0..1 of a float plane: Scharr magnitude of a radius-5 Gaussian of
// src, then the exposure curve with gain amount⁴ + 1. dst may be src.
void ZRFX_MakeEdgesMaskPlanarF(const float* src, float* dst, std::uint64_t width, std::uint64_t height,
                               float amount);
// The same on the luma of an ARGB image, written to red, green and blue; alpha becomes 1.
void ZRFX_MakeEdgesMaskARGBFFFF(const float* src, float* dst, std::uint64_t width, std::uint64_t height,
                                float amount);

// Pixels above and below minus those left and right, on all four channels.
void ZRFX_EdgesARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height);

// Central differences of the luma, plus the biases, as a gradient image.
void ZRFX_GradientAGGxGyFromARGBF(const float* src, float* dst, std::int32_t width, std::int32_t height,
                                  float magnitudeBias, float gxBias, float gyBias);

// Cone-weighted sum of Gx and Gy of a gradient image over a (2r + 1)² window
// (r = trunc(radius)), divided by the number of samples.
void ZRFX_AverageGradientAGGxGy(const float* src, float* dst, std::int32_t width, std::int32_t height,
                                float radius);

// Isophote coherence 0..1 in red, green and blue (alpha not written): how
// consistently the gradient points along streamlines of length·64 steps traced
// both ways from each pixel. 0 where no step met a gradient.
void fsmooth_mask(const float* src, float* dst, std::int32_t width, std::int32_t height, float length);
