#pragma once
// ICC colour conversion between two colour spaces, perceptual intent. A
// transform may be applied from several threads at once.

#include "platform/ColorSpace.h"
#include "platform/Error.h"

#include <cstddef>
#include <memory>

namespace vx {

enum class SampleType { UInt8, UInt16, Float32 };

// Interleaved samples: the colour channels, plus extra channels (alpha or
// padding) before or after them that the conversion neither reads nor writes.
struct PixelLayout {
    int colorChannels = 3;
    int extraChannels = 0;
    bool extraFirst = false;
    SampleType sample = SampleType::UInt8;

    std::size_t bytesPerPixel() const;

    static PixelLayout argb16SkipFirst() { return {3, 1, true, SampleType::UInt16}; }
    static PixelLayout argbFloatSkipFirst() { return {3, 1, true, SampleType::Float32}; }
};

class ColorTransform {
public:
    static Result<ColorTransform> create(const ColorSpace& from, PixelLayout fromLayout, const ColorSpace& to,
                                         PixelLayout toLayout);

    void apply(const void* in, void* out, std::size_t pixels) const;

private:
    explicit ColorTransform(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<void> handle_;
};

}  // namespace vx
