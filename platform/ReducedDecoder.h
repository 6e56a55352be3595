#pragma once
// Reduced decodes for showing a photograph at once, before its full decode
// is done: a JPEG through the codec's DCT scaling (1/2, 1/4 or 1/8 of each
// side, decoded at that size), a camera RAW file through its embedded JPEG
// preview when that is large enough, else a half-size development without
// demosaicing; one whose picture data are cut short gets neither
// (RawDataGuard). Each answers the smallest picture whose longer side is at
// least `minimumSide`, or the largest the road allows when none is. Not
// rotated; 8-bit grey or RGB without alpha, colour space not set. Inside the
// decoder process only.

#include "platform/Bitmap.h"
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

class ReducedDecoder {
public:
    using Allocator = std::function<Bitmap::Data(std::size_t bytes)>;

    // The denominator d (1, 2, 4 or 8) of the DCT scaling: the largest whose
    // reduced longer side, ceil(longSide / d), is still at least minimumSide.
    static int jpegScaleDenominator(std::size_t longSide, std::size_t minimumSide);

    // From a file when `data` is null, else from the bytes. kErrorUnsupported
    // for a JPEG in another colour model than grey, YCbCr or RGB (CMYK).
    static Result<Bitmap> jpeg(const std::string& path, const std::uint8_t* data, std::size_t size,
                               std::size_t minimumSide, const Allocator& allocate);
    static Result<Bitmap> raw(const std::string& path, const std::uint8_t* data, std::size_t size,
                              std::size_t minimumSide, const Allocator& allocate);
};

}  // namespace vx
