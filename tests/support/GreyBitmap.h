#pragma once
// A small even grey picture to write a result's pixels with.

#include "platform/Bitmap.h"

#include <cstddef>
#include <cstring>

namespace fixtures {

inline vx::Bitmap greyBitmap(std::size_t width, std::size_t height) {
    vx::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerComponent = 8;
    bitmap.bitsPerPixel = 24;
    bitmap.bytesPerRow = width * 3;
    bitmap.colorModel = vx::Bitmap::ColorModel::RGB;
    bitmap.allocate();
    std::memset(bitmap.data.get(), 90, bitmap.byteCount());
    return bitmap;
}

}  // namespace fixtures
