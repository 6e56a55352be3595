#pragma once
// Flat areas of a photograph as a mask: 8-connected regions of nearly equal
// luma (0.299 R + 0.587 G + 0.114 B), where neighbouring pixels differ by at
// most `tolerance`, count as flat when they hold at least minFlatArea pixels;
// non-flat islands of at most maxIslandArea pixels count as flat too.
// Writes 1.0 (flat) or 0.0 into channel 0 (alpha) of every dst pixel and
// leaves red, green and blue of dst as they are. src and dst are ARGB float
// images of width × height pixels. Advances the progress counter by about
// width × height in total.

#include <cstdint>

void smoothGroup(const float* src, float* dst, std::int32_t width, std::int32_t height, std::int32_t minFlatArea,
                 std::int32_t maxIslandArea, float tolerance);
