#pragma once
// The pixel size an image file declares, for the formats whose readers
// allocate for the whole image as they open a file, before anyone can ask
// them its size: opening a progressive JPEG keeps every coefficient
// (gigabytes for a file of a few hundred bytes declaring 30000 x 30000), and
// the GIF reader makes its canvas at the declared screen size. The decoder
// process reads the size here first and refuses what its budget does not
// allow before such a reader sees the file.
//
// A JPEG's header is read by the JPEG library itself, up to where the reader
// would start decompressing, so no layout of markers, junk or fill that the
// library accepts gets past it. A GIF's screen and first image descriptors
// stand at fixed places. Other formats' readers report their header before
// they allocate (PNG, TIFF, WebP, camera RAW files, ...); their size is
// taken from the reader once it is open, and nothing is answered here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx {

class ImageHeader {
public:
    struct Size {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
    };

    // JPEG: the frame header as the JPEG library reads it. GIF: the larger
    // of the logical screen and the first image. Nothing for other formats,
    // or when the header is cut short or damaged (the reader, which fails on
    // the same header, then says why).
    static std::optional<Size> declaredSize(const std::uint8_t* data, std::size_t size);
    static std::optional<Size> declaredSizeOfFile(const std::string& path);
};

}  // namespace vx
