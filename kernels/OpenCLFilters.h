#pragma once
// Filters that run on the OpenCL context's device (VXCLContext.h), with
// program texts from the resources. Without a valid context they leave dst
// as it was.

#include <cstdint>

// The box blur of ZRFX_FastBlurARGBFFFF (side 2·radius + 1, border samples
// repeated) on the device; logs its timings.
void box_blur_argbf_cl(const float* src, float* dst, std::int32_t width, std::int32_t height, std::int32_t radius);

// Bilateral filter of a grey plane (7 × 7 neighbourhood, spatial σ 1.5
// pixels, range σ 0.1). The program is always the bundled
// "bilateral_filter_cl_source": sourcePath is accepted for the callers'
// sake and never read, so no caller decides what code runs. Answers whether
// dst was written; failures are reported on standard output, never by
// ending the process.
bool bilateral_filter_gray_cl(const float* src, float* dst, std::int32_t width, std::int32_t height,
                              const char* sourcePath);
