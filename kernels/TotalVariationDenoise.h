#pragma once
// Total-variation smoothing solved by lagged-diffusivity fixed-point
// iterations, each with ten in-place Gauss–Seidel sweeps.
//
// ARGB float images are four floats a pixel (alpha, red, green, blue), rows
// packed; alpha is neither read nor written. Results are not clamped.
//
// The outer iteration count is trunc(k × 50) + 1. A k that is not a number or
// gives a negative count copies the source; counts above
// kTotalVariationMaxIterations are cut to it, so a damaged setting cannot keep
// a render busy for hours. A negative or non-finite amount counts as 0 (the
// source comes back). Each call has its own working planes, so calls may run
// at the same time. The three colour channels of tv_denoise are smoothed
// concurrently; the sweeps of each stay on one thread, so the result does not
// depend on the number of threads.

#include <cstdint>

inline constexpr int kTotalVariationMaxIterations = 1000;

// Prints "[tv_denoise] WxH amount:λ", then "=== Iteration #i ===" per outer
// iteration and "Writing Picture ..." on standard output.
void tv_denoise(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount, float k);

// The same on one float plane.
void tv_denoiseGray(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount, float k);
