#pragma once
// Tone, vignette and mask filters of ARGB float images (four floats a pixel,
// alpha first) and float planes, destination first. Luma here is
// 0.2989 R + 0.587 G + 0.114 B unless a filter says otherwise. Rows run
// concurrently and each writes its own pixels, so results do not depend on the
// thread count. Blur radii that follow from the width are clamped to at least 0;
// a radius beyond the image repeats its border pixels.

#include <cstdint>

// Lifts the shadows under a blurred inverse-luma mask and raises contrast by
// 1 + 0.15·amount; amount < 0 darkens instead. Alpha goes through the same
// blend (it becomes sqrt(alpha) at amount 0).
void ZRFX_LightenShadowsF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount,
                          float radiusFactor);

// Darkens (amount < 0) or brightens (amount > 0) where a blurred luma mask is
// above 0.6. With a guide (may be null) the darkening follows the guide's luma
// and alpha carries the mask; amount 0 with a guide returns the source.
void ZRFX_DarkenHighlightsF(float* dst, const float* src, const float* guide, std::int32_t width,
                            std::int32_t height, float amount, float radiusFactor);

// Pulls the corners towards white (amount > 0) or black through a feathered
// mask bounded by a Bézier outline; alpha becomes 1. The outline's padding and
// feather are clamped to what the image can hold.
void ZRFX_VignetteF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount,
                    float midpoint, float roundness, float feather);

// Red scaled by (1 − amount)·amount where the blurred second derivative of the
// grey (R + G + B)·0.333 is below threshold, 0 elsewhere; alpha, green and blue copied.
void ZRFX_FocusMask(float* dst, const float* src, std::int32_t width, std::int32_t height, float unused,
                    float threshold, float amount);

// dst = 1 where src < threshold, else 0; swapped with invert.
void ZRFX_Binarization(float* dst, const float* src, std::int32_t width, std::int32_t height, bool invert,
                       float threshold);

// dst plane = (R + G + B)·0.333 of an ARGB image.
void rgbaToGrayscale(float* dst, const float* src, std::uint64_t width, std::uint64_t height);
