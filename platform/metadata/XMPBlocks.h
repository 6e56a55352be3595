#pragma once
// Where a file keeps the XMP packets the libraries parse as they open it: a
// JPEG's standard XMP segments (the extension's segments are read by us
// alone), the XMP tag of a TIFF's directories, a PNG's "XML:com.adobe.xmp"
// text chunks (compressed or not) and "Raw profile type xmp" chunks, a WebP
// file's "XMP " chunk. The screen (XMPPacket) looks at these extents only and
// changes nothing else in the file: whatever the rest holds, its pixels
// decode as they did. A HEIF file's XMP item is handed over by the HEIF
// reader and screened as it is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class XMPBlocks {
public:
    enum class Kind {
        JPEGSegment,  // the packet's bytes, blanked in place
        TIFFTag,      // the value the directory entry at `entry` points to
        PNGChunk,     // the chunk from its length to its CRC, left out of a copy
        WebPChunk,    // the packet's bytes, blanked in place
    };
    struct Block {
        Kind kind = Kind::JPEGSegment;
        std::size_t at = 0, size = 0;
        // A TIFF entry: where it is and how its fields are laid out.
        std::size_t entry = 0;
        bool bigEndian = false, bigTIFF = false;
        // A PNG chunk's text: zlib data, or a raw profile of hexadecimal digits.
        bool compressed = false, hex = false;
        std::size_t textAt = 0;
    };
    // The blocks of a file of one of these formats; empty for another.
    static std::vector<Block> find(const std::uint8_t* data, std::size_t size);
    // Whether the bytes are one of these formats, whose blocks `find` knows.
    static bool isKnownContainer(const std::uint8_t* data, std::size_t size);
    // The packet's text as the libraries would read it, at most `limit` bytes
    // of it (a longer one is cut there, which is enough to refuse it); false
    // when the block cannot be read (a damaged compressed stream).
    static bool text(const std::uint8_t* data, const Block& block, std::size_t limit, std::string& out);
};

}  // namespace vx
