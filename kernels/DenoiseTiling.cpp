/*
 * Does the one-axis arithmetic of the tiling: where reference patches start, how an extent is
 * split into tiles, and which image pixel a border coordinate reads. Callers apply it to columns
 * and rows separately.
 */
#include "kernels/DenoiseTiling.h"

#include <algorithm>
#include <cmath>

void ind_initialize(std::vector<std::uint32_t>& list, std::uint32_t n, std::uint32_t start, std::uint32_t step) {
    list.clear();
    if (n <= start || step == 0) return;
    const std::uint32_t limit = n - start;
    for (std::uint32_t value = start; value < limit; value += step) list.push_back(value);
    // Adds the end position the step missed: n = 93, start 8, step 5 gives 8, 13, ... 83, then 84.
    if (!list.empty() && list.back() < limit - 1) list.push_back(limit - 1);
}

std::uint32_t ind_size(std::uint32_t n, std::uint32_t start, std::uint32_t step) {
    if (n <= start || step == 0) return 0;
    const std::uint32_t limit = n - start;
    if (start >= limit) return 0;
    const std::uint32_t regular = (limit - 1 - start) / step + 1;
    const std::uint32_t last = start + (regular - 1) * step;
    return regular + (last < limit - 1 ? 1 : 0);
}

namespace vx {

float denoiseMatchingThreshold(float sigma) {
    return sigma < 35.0f ? 2500.0f / (255.0f * 255.0f) : 5000.0f / (255.0f * 255.0f);
}

int denoiseTileCount(int extent) {
    return static_cast<int>(std::ceil(static_cast<float>(extent) * 0.001953125f));
}

DenoiseTileSpan denoiseTileSpan(int extent, int tiles, int index) {
    // Each end is computed as the next tile's first, so tiles leave no gap: 1001 pixels in 2 tiles
    // give 500 and 501.
    const auto first = static_cast<std::int64_t>(extent) * index / tiles;
    const auto end = static_cast<std::int64_t>(extent) * (index + 1) / tiles;
    return {static_cast<int>(first), static_cast<int>(end - first)};
}

int denoiseMirror(int u, int n) {
    if (u < 0) u = -u;
    // For n = 10, 11 reflects to 7. The clamp below catches coordinates still outside after one
    // reflection, such as u = 1 with n = 1.
    if (u >= n) u = 2 * n - 2 - u;
    return std::clamp(u, 0, n - 1);
}

int denoiseClamp(int u, int n) { return std::clamp(u, 0, n - 1); }

}  // namespace vx
