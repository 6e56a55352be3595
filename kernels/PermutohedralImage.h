#pragma once
// The pixel buffer of a permutohedral-lattice bilateral filter: copies of an
// image share one pixel array, freed with the last of them.

#include <cstddef>
#include <memory>

namespace permutohedral_bf {

class Image {
public:
    Image() = default;
    // A zeroed image of width × height pixels of `channels` floats each.
    Image(int width, int height, int channels);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    float* data() { return pixels_.get(); }
    const float* data() const { return pixels_.get(); }
    // The pixel at (x, y); no bounds check.
    float* at(int x, int y) { return pixels_.get() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * std::size_t(channels_); }
    // How many images share the pixels (0 for an empty image).
    long useCount() const { return pixels_.use_count(); }

private:
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    std::shared_ptr<float[]> pixels_;
};

}  // namespace permutohedral_bf
