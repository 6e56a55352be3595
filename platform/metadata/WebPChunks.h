#pragma once
// The metadata chunks of a WebP file, read from the RIFF container's own
// bytes: exiv2 looks for the EXIF block's TIFF header anywhere in its chunk
// and takes the first little-endian one it finds, which in a big-endian block
// can be bytes of a value; and it writes the block as for a JPEG segment,
// which drops large tags past 64 KB.

#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

class WebPChunks {
public:
    // The EXIF chunk's block in TIFF layout (behind "Exif\0\0" when a writer
    // put that first), or empty.
    static Bytes exifBlock(const std::uint8_t* data, std::size_t size);
    // The XMP chunk's packet, or empty.
    static std::string xmpPacket(const std::uint8_t* data, std::size_t size);
    // The file with the block in its EXIF chunk; as it was when it has none
    // or the bytes are no WebP.
    static Bytes withExifChunk(const Bytes& webp, const Bytes& block);
};

}  // namespace vx
