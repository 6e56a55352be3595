#pragma once
// Edge strength of an ARGB float image as a float plane (dst: width × height floats).

#include <cstdint>

// What it measures, per pixel, on the BT.601 grey of the image (alpha is
// ignored): the mean grey of the `radius` columns to the right minus that of the
// `radius` columns to the left (over the 2·radius + 1 rows centred on the
// pixel), and likewise the rows below minus the rows above; the value is the
// length of that pair. So it is on the scale of differences of 0..1 image values
// and never negative: a step of height h between two flat areas reads h on the
// edge and falls linearly to 0 at `radius` pixels from it, and noise is averaged
// over radius·(2·radius + 1) samples a side, so it stays small on flat areas.
// Callers multiply by 30 and clamp: 1/30 or more counts as a full edge. Border
// samples repeat; a radius below 1 counts as 1.
void ZRFX_GradientMapARGBtoF(const float* src, float* dst, std::uint32_t width, std::uint32_t height,
                             std::int32_t radius);
