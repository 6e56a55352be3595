#pragma once
// Box and Gaussian blurs of ARGB float images (four floats a pixel, alpha
// first, rows packed) and float planes. Destination first, then source (the
// 8-bit fast_blur routines take the source first). The caller owns every
// buffer; nothing is returned. Samples outside the image repeat the nearest
// border sample, so the divisor of a box never changes at the borders.

#include <cstdint>

// Running-sum box of side 2·radius + 1 on all four channels; the cost per pixel
// does not depend on the radius. dst may also be src.
void ZRFX_FastBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                           std::int32_t radius);
// The same on a float plane; dst may be src.
void ZRFX_FastBlurPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                          std::int32_t radius);

namespace vx {
// The running-sum box mean of src (4 channels a pixel, or 1) into dst, as the
// two blurs above give it; dst may be src. False, logged, when it could not be
// made (no memory for its band sums): dst then holds no mean, and a caller
// that goes on from it must not.
bool boxMean(float* dst, const float* src, std::int32_t width, std::int32_t height, int channels, std::int32_t radius);
// The box mean of the squares of src into dst, to the bit what squaring src
// into a plane and blurring that plane give; dst may not be src. False as above.
bool boxMeanOfSquares(float* dst, const float* src, std::int32_t width, std::int32_t height, int channels,
                      std::int32_t radius);
// While set, every box blur of a radius above 0 finds no memory for its band sums.
void failBoxBlurAllocationsForTesting(bool fail);
}  // namespace vx

// The worker of one vertical strip of the running-sum blurs: writes the columns
// firstColumn ≤ x < endColumn of every row. src and dst must differ.
void ZRFX_FastBlurColumnARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                 std::int32_t radius, std::int32_t firstColumn, std::int32_t endColumn);
void ZRFX_FastBlurColumnPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                std::int32_t radius, std::int32_t firstColumn, std::int32_t endColumn);

// Gaussian by convolution with a k × k kernel, k = 2·⌈radius⌉ + 1 and at least 3.
// A radius of 0 or less copies the source. dst may be src.
void ZRFX_GaussianBlurF(float* dst, const float* src, std::int32_t width, std::int32_t height, float radius);
void ZRFX_GaussianBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                               float radius);

// Approximate Gaussian of a plane: three box passes of radius trunc(radius × 0.39).
void ZRFX_FastGaussianBlurPlanarF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                                  std::int32_t radius);

// Box of side size (raised to odd) through 8-bit samples: every channel comes
// back quantised to 1/255 and alpha is 1.0. Size 0 copies the source.
void ZRFX_BoxBlur_ARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                           std::int32_t size);

// Two-pass (rows, then columns) form of ZRFX_FastBlurARGBFFFF; equal to it up to rounding.
void _ZRFX_FastBlurARGBFFFF(float* dst, const float* src, std::int32_t width, std::int32_t height,
                            std::int32_t radius);

// Integer box blur of one 8-bit channel; the sample (x, y) is at base + y·rowBytes + x·step,
// so one channel of an interleaved image is blurred by passing its offset and the pixel step.
// The mean is truncated. columnSums holds width entries supplied by the caller.
void fast_blur(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, std::int32_t height,
               std::int32_t srcRowBytes, std::int32_t dstRowBytes, std::int32_t srcStep, std::int32_t dstStep,
               std::int32_t radiusY, std::int32_t radiusX, int* columnSums);
// fast_blur of the red, green and blue bytes of an 8-bit ARGB image; alpha of dst is not written.
void fast_blur_argb(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, std::int32_t height,
                    std::int32_t srcRowBytes, std::int32_t dstRowBytes, std::int32_t radiusY,
                    std::int32_t radiusX);
