/*
 * Allocates the zeroed pixel array; negative sizes count as zero, and an image without pixels or
 * channels gets no array.
 */
#include "kernels/PermutohedralImage.h"

#include <algorithm>

namespace permutohedral_bf {

Image::Image(int width, int height, int channels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), channels_(std::max(channels, 0)) {
    const std::size_t count = std::size_t(width_) * std::size_t(height_) * std::size_t(channels_);
    if (count > 0) pixels_ = std::shared_ptr<float[]>(new float[count]());
}

}  // namespace permutohedral_bf
