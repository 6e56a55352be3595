#pragma once
// Bayer demosaicing on plain float buffers.
//
// Rules common to every routine here:
// - A mosaic is width × height floats, rows top-down, one sample per site. The
//   site (x, y) carries green when x + y + redX + redY is odd, red when x and y
//   have the parities of redX and redY, and blue otherwise; (redX, redY) in
//   {0, 1}² is the red site of the first 2 × 2 cell.
// - A planar image is three consecutive width × height planes: red, green, blue.
// - Results go into caller-owned buffers. Scratch memory is allocated and freed
//   inside a call; only HamiltonAdamsDemosaic needs any, and it is the only
//   routine that can fail.
// - Missing colours are interpolated from the neighbours of that colour that
//   lie inside the image. Where no such neighbour exists (images one site wide
//   or high), the colour difference to green is taken as zero, so the colour
//   takes the site's green. No routine reads outside its buffers, whatever the
//   size, down to 1 × 1.
// - A flat field comes back exactly: the means are formed so that equal
//   samples give their own value without rounding.
// - Rows are independent and run in parallel; the results do not depend on
//   the number of threads.

#include <cstddef>
#include <cstdint>

// A block of `size` bytes, or null after "Memory allocation of <size> bytes
// failed." on standard error. Free it with std::free.
void* MallocWithErrorMessage(std::size_t size);

// The block resized to `size` bytes, or null after "Memory reallocation of
// <size> bytes failed." on standard error, with the block freed. Counts against
// the same test budget as MallocWithErrorMessage.
void* ReallocWithErrorMessage(void* block, std::size_t size);

// Milliseconds of the time of day, for timing lines.
unsigned long Clock();

// printf-style line to standard error.
void ErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test seam for the failure paths: on the calling thread, the next `count`
// requests to MallocWithErrorMessage go to the allocator and every later one
// fails; a negative count (the default) lets every request through.
void SetMallocBudgetForCurrentThread(long count);

// Copies each site's own colour and fills the missing ones with the means of
// the nearest samples of that colour: the horizontal and vertical neighbours
// for green, the row or column neighbours for red and blue at a green site,
// the diagonal neighbours for red at a blue site and blue at a red site.
void BilinearDemosaic(float* output, const float* input, int width, int height, int redX, int redY);

// `image` has its green plane filled; writes its red and blue planes as green
// plus the bilinear interpolation of the colour differences in `diff` (the
// mosaic minus green) over the sites of that colour.
void BilinearDifference(float* image, const float* diff, int width, int height, int redX, int redY);

// Bilinear demosaic, then green re-estimated along the smoother direction away
// from the two-site frame, then red and blue from the bilinear colour
// differences to that green. Returns 1, or 0 with the output untouched when
// its scratch buffer cannot be allocated.
int HamiltonAdamsDemosaic(float* output, const float* input, int width, int height, int redX, int redY);

// Picks each site's own colour out of a planar image into a mosaic.
void CfaFlatten(float* mosaic, const float* planar, int width, int height, int redX, int redY);

// How many times HamiltonAdamsDemosaic has run to completion in this process,
// for the benchmarks' count of demosaics per render.
std::uint64_t HamiltonAdamsDemosaicRunCount();
