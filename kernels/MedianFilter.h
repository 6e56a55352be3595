#pragma once
// Square median filters of 8-bit images whose cost per pixel does not grow with
// the radius: one 16-bin coarse and 256-bin fine histogram per image column and
// channel, slid down the image, and a window histogram slid along each row.
// Rows and columns outside the image repeat the border ones. The radius is
// clamped to what the image holds (2r + 1 ≤ width and height, r ≤ 127: the
// counts are 16-bit). The image is cut into vertical stripes that fit the cache
// budget and into row bands; stripes and bands run concurrently, and a median
// is exact, so the result never depends on the thread count.

#include <cstdint>

// Median over (2r + 1)² of each of cn (1 to 4) interleaved channels. Rows are
// src_step and dst_step bytes apart; dst must not overlap src. memsize is the
// cache budget of one stripe's histograms in bytes (raised to what 2r + 2
// columns need).
void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step, int dst_step, int r,
          int cn, unsigned long memsize);

// The stripe plan of ctmf for these arguments (after clamping): the first
// column of each stripe, in order, for tests and tools.
int ctmfStripeStarts(int width, int r, unsigned long memsize, int* starts, int maxStarts);

// ctmf on 8-bit ARGB images and 8-bit planes with packed rows and a 512 KB budget.
void ZRFX_MedianFilterARGB8(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                            std::int32_t radius);
void ZRFX_MedianFilter8(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                        std::int32_t radius);
