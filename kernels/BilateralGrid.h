#pragma once
// Edge-aware processing of grey planes on a bilateral grid (a coarse histogram
// over position and value): values are splatted into the grid, the grid is
// smoothed along x and y and differentiated along the value axis, and each
// pixel reads it back by trilinear interpolation. Beside it: a detail split
// that turns an image into a stack of progressively smoother grey planes, a
// running median of integer histograms and a float-array scale.
//
// Grid sizes follow from the plane size and the sigmas and are clamped to
// 5..901 cells along x and y (and to about one cell a pixel) and 5..51 along
// the value axis, so no sigma (zero, negative or not a number included) makes a
// grid the image cannot hold.

#include <cstddef>
#include <cstdint>

struct dt_bilateral_t {
    std::int32_t size_x, size_y, size_z;
    std::int32_t width, height;
    float sigma_s, sigma_r;
    float* buf;  // size_x × size_y × size_z, cell (x, y, z) at x + size_x·(y + size_y·z); owned
};

// A zeroed grid for a width × height plane, or null when it cannot be allocated.
dt_bilateral_t* dt_bilateral_init(int width, int height, float sigma_s, float sigma_r);
// Adds the plane into the grid (one thread: neighbouring pixels add into the same cells).
void dt_bilateral_splat(dt_bilateral_t* b, const float* in);
// Smooths along x and y with (1, 4, 6, 4, 1)/16 and takes a smoothed derivative along the value axis.
void dt_bilateral_blur(dt_bilateral_t* b);
// out = max(0, L + sigma_r·detail·(−0.04)·grid(L)) with L the input clamped to 0..1; out may be in.
void dt_bilateral_slice(const dt_bilateral_t* b, const float* in, float* out, float detail);
// The same, added to what out holds: out = max(0, out + sigma_r·detail·(−0.04)·grid(L)).
void dt_bilateral_slice_to_output(const dt_bilateral_t* b, const float* in, float* out, float detail);
void dt_bilateral_free(dt_bilateral_t* b);

// The bytes of a grid whose value axis has roundf(100 / sigma_r) cells (clamped like init).
std::size_t dt_bilateral_memory_use(int width, int height, float sigma_s, float sigma_r);
std::size_t dt_bilateral_singlebuffer_size(int width, int height, float sigma_s, float sigma_r);

extern "C" {

// init, splat, blur, slice with detail −1, free. When the grid cannot be
// allocated, out becomes a copy of in.
void dt_bilateral_gray(const float* in, float* out, int width, int height, float sigma_s, float sigma_r);

// Level 0 (only when details[0] is null): the luma of the 8-bit ARGB pixels / 255.
// Levels 1..count − 1, allocated with malloc when null, always recomputed from the
// level below with spatial[k] and range[k]: by dt_bilateral_gray when flag is
// set, else by truncated_kernel_bf_gray. The caller frees every level with free().
void split_color_image_to_gray_details(const std::uint8_t* pixels, float** details, const float* spatial,
                                       const float* range, int count, int width, int height, int flag);

// The float form: level 0 is the luma of float ARGB pixels; only missing levels
// are computed, each by guided_filter_gray with radius spatial[k]·2.5 and eps
// range[k]·0.5, after printing "spatial: %f range: %f\n".
void split_color_image_to_gray_details_f(const float* pixels, float** details, const float* spatial,
                                         const float* range, int count, int width, int height);

// Running median in place: element i becomes the upper median of the original
// values in [i − c, i + c) with c = ceil(fraction·count), at least 1.
void filter_histogram(int* values, int count, float fraction);

}  // extern "C"

// values[i] *= factor for count floats.
void ZR_MultiplyVectorF(float* values, std::size_t count, float factor);
