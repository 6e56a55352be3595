#pragma once
// The one walker of a WebP file's chunks, and its metadata chunks read from
// the RIFF container's own bytes: exiv2 looks for the EXIF block's TIFF
// header anywhere in its chunk and takes the first little-endian one it
// finds, which in a big-endian block can be bytes of a value; and it writes
// the block as for a JPEG segment, which drops large tags past 64 KB.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class WebPChunks {
public:
    struct Chunk {
        std::uint64_t at = 0;  // where its four letters are
        std::string_view type;
        ByteReader body;  // unpadded
    };
    // The chunks inside the RIFF container (its own length bounds them; a
    // file may carry bytes behind it), as far as they lie whole inside the
    // bytes; empty when the bytes are no WebP file.
    static std::vector<Chunk> list(const ByteReader& file);
    static std::optional<Chunk> find(const ByteReader& file, std::string_view type);
    static bool isWebP(const ByteReader& file) { return file.startsWith("RIFF") && file.startsWith("WEBP", 8); }

    // The EXIF chunk's block in TIFF layout (behind "Exif\0\0" when a writer
    // put that first), or empty.
    static Bytes exifBlock(const std::uint8_t* data, std::size_t size);
    // The XMP chunk's packet, or empty.
    static std::string xmpPacket(const std::uint8_t* data, std::size_t size);
    // The colour profile of the ICCP chunk, which comes before the image
    // data; empty when there is none.
    static Bytes iccProfile(const ByteReader& file);
    // The file with the block in its EXIF chunk; as it was when it has none
    // or the bytes are no WebP.
    static Bytes withExifChunk(const Bytes& webp, const Bytes& block);
};

}  // namespace vx
