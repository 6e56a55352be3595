/*
 * Lets bright pixels vote for straight lines and draws the vote counts over the grey picture.
 * hough reads all of src into a grey plane first, has the angle tasks share one read-only list of
 * bright pixels, and writes dst last, so a failed allocation leaves dst untouched.
 */
#include "kernels/HoughTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/Log.h"
#include "platform/Parallel.h"

namespace vx::houghdetail {
// For 640 × 480 this is √(320² + 240²) = 400.
int rowCount(std::int32_t width, std::int32_t height) {
    const double hw = double(width / 2), hh = double(height / 2);
    return int(std::ceil(std::sqrt(hw * hw + hh * hh)));
}
}  // namespace vx::houghdetail

void hough(const float* src, float* dst, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t W = std::size_t(width), count = W * std::size_t(height);
    const int n = vx::houghdetail::rowCount(width, height);
    std::vector<float> grey, cells;
    std::vector<std::size_t> voters;
    try {
        grey.resize(count);
        cells.assign(std::size_t(n) * 360, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            grey[i] = (src[4 * i + 1] + src[4 * i + 2] + src[4 * i + 3]) / 3.0f;
            if (grey[i] >= 0.75f) voters.push_back(i);
        }
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("hough: no memory for %dx%d; the image is kept", width, height);
        return;
    }
    // Each angle owns its column of the accumulator, so the angles vote in
    // parallel and every count is exact.
    vx::parallelRows(360, [&](std::size_t theta) {
        const float angle = float(double(theta) * M_PI / 180.0);
        const float s = std::sin(angle), c = std::cos(angle);
        for (const std::size_t i : voters) {
            const float x = float(int(i % W) - width / 2), y = float(int(i / W) - height / 2);
            const float rho = std::trunc(s * y + c * x);
            // A negative ρ is dropped; the same line gets its vote at the opposite angle. Values
            // between −1 and 0 truncate to −0 and still count in row 0. ρ equal to n has no row: a
            // 3 × 1 image has n = 1, so x = 1 at angle 0 is left out.
            if (rho >= 0 && rho < float(n)) cells[std::size_t(rho) * 360 + theta] += 1.0f;
        }
    });
    // A 1 × 1 image has n = 0 and therefore no cells.
    const float largest = cells.empty() ? 0.0f : *std::max_element(cells.begin(), cells.end());
    if (largest != 0) {
        // An image 200 pixels wide shows angles 0 to 199 only.
        const int rows = std::min(n, height), columns = std::min(360, width);
        for (int rho = 0; rho < rows; ++rho)
            for (int theta = 0; theta < columns; ++theta)
                grey[std::size_t(rho) * W + std::size_t(theta)] =
                    std::min(1.0f, cells[std::size_t(rho) * 360 + std::size_t(theta)] / largest);
    }
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        for (std::size_t i = y * W; i < (y + 1) * W; ++i) dst[4 * i + 1] = dst[4 * i + 2] = dst[4 * i + 3] = grey[i];
    });
}
