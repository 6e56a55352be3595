/*
 * Writes each input pixel's luma into the output's matching pixel, rows in parallel, and does
 * nothing when a buffer is missing or the output is smaller.
 */
#include "engine/VXSaturationFilter.h"

#include "engine/VXImage.h"
#include "platform/Parallel.h"

void VXSaturationFilter::grayscaleImage(const VXImage& input, VXImage& output) {
    if (!input.data() || !output.data() || output.imageWidth() < input.imageWidth() ||
        output.imageHeight() < input.imageHeight())
        return;
    const std::size_t w = input.imageWidth();
    const std::size_t outWidth = output.imageWidth();
    const float* in = input.data();
    float* out = output.data();
    vx::parallelRows(input.imageHeight(), [&](std::size_t y) {
        const float* p = in + y * w * 4;
        // Each image steps by its own width, so pixels of a larger output beyond the input keep
        // their values.
        float* q = out + y * outWidth * 4;
        for (std::size_t x = 0; x < w; ++x, p += 4, q += 4) {
            const float luma = 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
            q[0] = q[1] = q[2] = q[3] = luma;
        }
    });
}
