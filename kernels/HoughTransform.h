#pragma once
// Straight-line Hough transform drawn into an image.
//
// ARGB float images are four floats a pixel (alpha, red, green, blue), rows
// packed; alpha of dst is never written.

#include <cstdint>

// The grey plane G = (R + G + B) / 3; every pixel of grey 0.75 or more votes
// for ρ = trunc(sin θ (y − h/2) + cos θ (x − w/2)) at θ = 0 … 359 degrees in an
// accumulator of n = ⌈√((w/2)² + (h/2)²)⌉ rows (integer halves) by 360
// columns. When any cell has a vote, the accumulator scaled by its largest cell
// (at most 1) overwrites G at row ρ, column θ wherever both lie inside the
// image. Red, green and blue of dst become G. dst may be src.
void hough(const float* src, float* dst, std::int32_t width, std::int32_t height);

namespace vx::houghdetail {
// The accumulator's row count n for an image size.
int rowCount(std::int32_t width, std::int32_t height);
}  // namespace vx::houghdetail
