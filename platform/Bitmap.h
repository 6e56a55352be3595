#pragma once
// A decoded or rendered bitmap: what the decoder hands the image model and
// what the image model hands to display and export. Owns its pixels.

#include "platform/ColorSpace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vx {

// Where the alpha sample sits, with the decoder's codes.
enum AlphaInfo : std::uint32_t {
    kAlphaNone = 0,
    kAlphaPremultipliedLast = 1,
    kAlphaPremultipliedFirst = 2,
    kAlphaLast = 3,
    kAlphaFirst = 4,
    kAlphaNoneSkipLast = 5,
    kAlphaNoneSkipFirst = 6,
    kAlphaOnly = 7,
};

// True for the codes whose alpha (or padding) sample comes before the colour.
inline bool alphaComesFirst(std::uint32_t alphaInfo) {
    return alphaInfo == kAlphaPremultipliedFirst || alphaInfo == kAlphaFirst || alphaInfo == kAlphaNoneSkipFirst;
}

// Frees a bitmap's pixels: they come from malloc, or are a shared mapping of
// mappedLength bytes (pixels handed over by the decoder process).
struct BitmapFree {
    std::size_t mappedLength = 0;
    void operator()(void* p) const;
};

struct Bitmap {
    enum class ColorModel { Gray, RGB, CMYK, Lab, Indexed, Other };

    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bitsPerComponent = 0;  // 8, 16 or 32 (32 means float samples)
    std::size_t bitsPerPixel = 0;
    std::size_t bytesPerRow = 0;
    std::uint32_t alphaInfo = kAlphaNone;
    bool floatComponents = false;
    ColorModel colorModel = ColorModel::RGB;
    // Never null in a decoded gray or RGB bitmap: untagged sources get sRGB.
    std::shared_ptr<const ColorSpace> colorSpace;

    using Free = BitmapFree;
    using Data = std::unique_ptr<std::uint8_t[], Free>;
    Data data;

    std::size_t byteCount() const { return bytesPerRow * height; }
    std::size_t samplesPerPixel() const { return bitsPerComponent ? bitsPerPixel / bitsPerComponent : 0; }

    // An uninitialised buffer of bytesPerRow × height bytes; false when it cannot be had.
    bool allocate() {
        data = Data(static_cast<std::uint8_t*>(std::malloc(byteCount() ? byteCount() : 1)));
        return data != nullptr;
    }
};

}  // namespace vx
