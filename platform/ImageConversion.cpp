/*
 * Converts single-channel images between floats and bytes and fills chosen channels of four-byte
 * pixels. Each function checks its buffers and size first, then handles rows in parallel; a row
 * writes only its own part of the output. Rows must be packed, since offsets come from the width
 * alone.
 */
#include "platform/ImageConversion.h"

#include <cstddef>

#include "platform/ImageError.h"
#include "platform/Parallel.h"

namespace vx {

namespace {

Status checkPlane(const void* a, const void* b, int width, int height) {
    if (!a || !b) return imageError(kImageErrorNullBuffer, "null image buffer");
    if (width <= 0 || height <= 0) return imageError(kImageErrorInvalidSize, "empty image");
    return {};
}

// Clamps before the cast, because converting an out-of-range float to a byte is undefined. The
// negated test also sends NaN to 0. Rounding is to nearest: 0.5 scales to 127.5 and gives 128.
std::uint8_t toByte(float f) {
    const float scaled = f * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return std::uint8_t(scaled + 0.5f);
}

}  // namespace

Status convertPlanarFtoPlanar8(const float* src, std::uint8_t* dst, int width, int height) {
    if (Status s = checkPlane(src, dst, width, height); !s) return s;
    const std::size_t w = std::size_t(width);
    parallelRows(std::size_t(height), [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) dst[y * w + x] = toByte(src[y * w + x]);
    });
    return {};
}

Status convertPlanar8toPlanarF(const std::uint8_t* src, float* dst, int width, int height) {
    if (Status s = checkPlane(src, dst, width, height); !s) return s;
    const std::size_t w = std::size_t(width);
    parallelRows(std::size_t(height), [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) dst[y * w + x] = float(src[y * w + x]) / 255.0f;
    });
    return {};
}

Status overwriteChannelsWithScalarARGB8888(std::uint8_t* pixels, int width, int height, std::uint8_t value,
                                           unsigned channelMask) {
    // The one buffer is passed twice to meet the two-pointer check.
    if (Status s = checkPlane(pixels, pixels, width, height); !s) return s;
    const std::size_t w = std::size_t(width);
    // Bit c of the mask selects byte c in memory order, so a mask of 1 writes the first byte and 8
    // the fourth.
    parallelRows(std::size_t(height), [&](std::size_t y) {
        std::uint8_t* row = pixels + y * w * 4;
        for (std::size_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < 4; ++c)
                if (channelMask & (1u << c)) row[x * 4 + c] = value;
    });
    return {};
}

}  // namespace vx
