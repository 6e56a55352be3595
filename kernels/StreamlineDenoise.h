#pragma once
// Smoothing along isophotes: from every pixel two short streamlines are traced
// across the local gradient, one each way, and the pixel becomes the mean of
// the values met, weighted by exp(−(v − s)² e² / σ) for its own value v.
//
// ARGB float images are four floats a pixel (alpha, red, green, blue), rows
// packed; alpha is neither read nor written. dst may be src.
//
// Each streamline takes trunc(length × 16 + 1) steps, at most
// kStreamlineMaxSteps; none (a negative or non-finite length) or a weight sum
// that is not a number gives 1. Results are capped at 1.

#include <cstdint>

inline constexpr int kStreamlineMaxSteps = 1024;

// denoiseFCh on red, green and blue in that order.
void denoiseF(const float* src, float* dst, std::int32_t width, std::int32_t height, float length, float sigma);

// One channel (1 red, 2 green, 3 blue; any other index writes nothing). The
// last argument is not used.
void denoiseFCh(const float* src, float* dst, std::int32_t width, std::int32_t height, int channel, float length,
                float sigma, float unused);
