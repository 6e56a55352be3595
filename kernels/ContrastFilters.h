#pragma once
// Local-contrast and sharpening filters of ARGB float images (four floats a
// pixel, alpha first). Luma here is 0.299 R + 0.587 G + 0.114 B. Rows run
// concurrently and each writes its own pixels, so results do not depend on the
// thread count. Box and filter sizes that follow from the width or a parameter
// are clamped to at least one pixel; sizes beyond the image repeat its border.

#include <cstdint>

// Soft-light contrast against a guided-filter base of the grey, then the
// source luma restored. amount < 0 works on the inverted colours. dst's alpha
// is not written.
void ZRFX_SmartContrast(const float* src, float* dst, std::int32_t width, std::int32_t height, float amount,
                        float radiusFactor);

// src + (src − box mean of side size)·amount, every lane clamped to 0..1; alpha is
// the source's. An even size is raised by one (0 counts as 1).
void ZRFX_UnsharpMaskF(float* dst, const float* src, std::int32_t width, std::int32_t height, std::int32_t size,
                       float amount);
// The same with the mean taken through 8-bit samples (ZRFX_BoxBlur_ARGBFFFF).
void ZRFX_UnsharpMaskF_2(float* dst, const float* src, std::int32_t width, std::int32_t height, std::int32_t size,
                         float amount);

// Mid-tone local contrast through 8-bit samples: a soft-light blend against the
// difference from a wide box mean, weighted by how much of the neighbourhood
// lies in the mid band. The result is quantised to 1/255 with alpha 1.
void ZRFX_ClarityF(float* dst, const float* src, std::int32_t width, std::int32_t height, float amount);

// Rebuilds the luma from a four-level detail stack (fine, medium and coarse
// differences with their gains, damped where a difference is below its limit
// times the largest one) and puts the chroma back; alpha 1, quantised to 1/255.
// The stack is kept between calls; recompute makes it anew, and a call whose
// image size differs from the kept stack's (or the first call) makes it anyway.
void ZRFX_DetailEnhancement(float* dst, const float* src, std::int32_t width, std::int32_t height, bool recompute,
                            float fineGain, float fineLimit, float fineDamping, float mediumGain, float mediumLimit,
                            float mediumDamping, float coarseGain, float coarseLimit, float coarseDamping, float spatial,
                            float range);
