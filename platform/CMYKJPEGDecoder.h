#pragma once
// CMYK JPEGs (print work, often straight from a layout program) decoded to
// RGB, inside the decoder process. The inks go through the file's embedded
// CMYK profile with LittleCMS into Adobe RGB (1998), which holds the colours
// of printing inks; a file without a usable profile gets the plain ink
// conversion into sRGB. Files that carry the Adobe marker store their inks
// inverted (255 is no ink), others as they are; both read right.

#include "platform/Bitmap.h"
#include "platform/ColorTransform.h"
#include "platform/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vx {

class CMYKJPEGDecoder {
public:
    using Allocator = std::function<Bitmap::Data(std::size_t bytes)>;

    // The whole image as 16-bit RGB, its pixels from `allocate`. A JPEG whose
    // colour space is not CMYK or YCCK is kErrorUnsupported; damaged data kErrorCorruptData.
    static Result<Bitmap> decode(const std::uint8_t* data, std::size_t size, const Allocator& allocate);

    // The transform of inks of `inkType` through `profile` into 16-bit Adobe
    // RGB (1998), with `bitmap`'s colour space set to match; none (and sRGB)
    // when there is no usable CMYK profile, for the plain conversion.
    static std::optional<ColorTransform> inkTransform(std::shared_ptr<const Bytes> profile, SampleType inkType,
                                                      Bitmap& bitmap);

    // The plain conversion of one pixel of inks (0 none, 255 full) to 16-bit RGB.
    static std::array<std::uint16_t, 3> plainInkToRGB(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);
};

}  // namespace vx
