#pragma once
// Guided filters (edge-preserving smoothing) on ARGB float images and float
// planes, source first. The radius is truncated towards zero to the whole box
// radius r (a negative radius counts as 0, which returns the source); eps is a
// standard deviation and is squared inside. dst may be the same buffer as any
// operand. Where the local variance plus eps² is 0 (eps 0 on a flat area) the
// filter keeps the local mean instead of dividing 0 by 0.

#include <cstdint>

// Each float plane sample guides itself.
void guided_filter_gray(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps);

// Each of the four channels (alpha too) guides itself.
void guided_filter_argb(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps);
// The same, working in scratch (an image of the same size, neither src nor
// dst, whose pixels are lost) instead of a plane of its own: for a caller
// holding a buffer it is about to overwrite anyway.
void guided_filter_argb(const float* src, float* dst, std::uint64_t width, std::uint64_t height, float radius,
                        float eps, float* scratch);

// input filtered under the guidance of a second plane.
void guided_filter_gray_guided(const float* input, const float* guide, float* dst, std::uint64_t width,
                               std::uint64_t height, float radius, float eps);
