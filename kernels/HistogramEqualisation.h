#pragma once
// Contrast-limited adaptive histogram equalisation of grey images in place:
// the image is a grid of regions; each region's histogram is clipped at a limit,
// the excess is spread over the bins, the histogram becomes a cumulative
// grey-level mapping, and every pixel is mapped by bilinear interpolation
// between the mappings of the four nearest region centres (half-size cells at
// the borders). Regions run concurrently, then rows; the result does not depend
// on the thread count.
//
// Both entries answer a status: 0 on success or when nothing is to be done,
// negative when an argument is refused (see each). Fewer than 2 regions are
// refused before any division by the region count; an image with no pixels is
// left as it is. Grey values outside minimum..maximum are mapped as the nearest
// of the two. Where the cell sizes are odd the last row and column of cells take
// the extra pixel, so every pixel is mapped.

#include <cstdint>

// 16-bit grey values below 4096, 2 to 16 regions each way. bins 0 means 128;
// clip_limit is a multiple of the average bin count (0 or less: no clipping).
// Status: −7 fewer than 2 regions either way; −1 regions_x > 16; −2 regions_y
// > 16; −3 width not a multiple of regions_x; −4 height not a multiple of
// regions_y; −5 maximum > 4095; −6 minimum ≥ maximum; 0 with clip_limit 1.0
// (nothing done); −8 no memory.
extern "C" int CLAHE(std::uint16_t* image, unsigned width, unsigned height, std::uint16_t minimum,
                     std::uint16_t maximum, unsigned regions_x, unsigned regions_y, unsigned bins, float clip_limit);

// The 8-bit form with up to 640 regions each way and a floating-point
// interpolation. A clip limit within 0.99..1.01 answers 0 before anything else;
// a limit that is negative or not a number means no clipping. Status: −7 fewer
// than 2 regions either way; −1 regionsX > 640; −2 regionsY > 640; −3, −4 as
// above; −5 maximum > 255; −6 minimum ≥ maximum; −8 no memory.
std::int32_t ZRFX_HistEq(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::int32_t minimum,
                         std::int32_t maximum, std::uint32_t regionsX, std::uint32_t regionsY, std::uint32_t bins,
                         float clipLimit);

// The steps of ZRFX_HistEq. The table gives the bin of each grey value from minimum to maximum.
void ZRFX_MakeHistogram(const std::uint8_t* region, std::uint32_t rowStride, std::uint32_t sizeX, std::uint32_t sizeY,
                        std::uint64_t* histogram, const std::uint8_t* table);
void ZRFX_ClipHistogram(std::uint64_t* histogram, std::uint32_t bins, std::uint64_t clipCount);
void ZRFX_MapHistogram(std::uint64_t* histogram, std::int32_t minimum, std::int32_t maximum, std::uint32_t bins,
                       std::uint64_t pixelCount);
void ZRFX_MakeLut(std::uint8_t* table, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t bins);
void ZRFX_Interpolate(std::uint8_t* subImage, std::uint32_t rowStride, const std::uint64_t* mapLU,
                      const std::uint64_t* mapRU, const std::uint64_t* mapLB, const std::uint64_t* mapRB,
                      std::uint32_t sizeX, std::uint32_t sizeY, const std::uint8_t* table);
