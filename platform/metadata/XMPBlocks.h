#pragma once
// Where a file keeps the XMP packets the libraries parse as they open it,
// found by the walkers the readers' own reading follows: a JPEG's standard
// XMP segments (the extension's segments are read by us alone); the XMP tag
// (700, of any type) of a TIFF's directories, and of the EXIF block that a
// JPEG's segment, a PNG's eXIf chunk or "Raw profile type exif" text, a WebP
// file's EXIF chunk or a Photoshop file's resource holds; a PNG's text chunks
// (tEXt, zTXt, iTXt) whose keyword starts with "XML:com.adobe.xmp" or "Raw
// profile type xmp"; a WebP file's "XMP " chunk; a Photoshop file's XMP
// resource; a JPEG 2000 file's XMP box and the TIFF blocks of a JPEG 2000,
// Fujifilm or Minolta file that exiv2 reads. The screen (XMPPacket) looks at these extents only and changes
// nothing else in the file: whatever the rest holds, its pixels decode as
// they did. A HEIF file's XMP item is handed over by the HEIF reader and
// screened as it is read. Formats whose readers parse no XMP have no blocks.

#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class XMPBlocks {
public:
    // How a block is left out of the copy the libraries read.
    enum class Kind {
        Blank,      // its bytes are blanked in place
        TIFFEntry,  // the directory entry at `entry` holds one blank byte in place of its value
        PNGChunk,   // the chunk (from its length to its CRC) is left out
    };
    struct Block {
        Kind kind = Kind::Blank;
        std::uint64_t at = 0, size = 0;  // the bytes blanked, the value, or the chunk
        // A TIFF entry: where it is and how its fields are laid out.
        std::uint64_t entry = 0;
        bool bigEndian = false, bigTIFF = false;
        // A change in place inside a PNG chunk, whose CRC must follow it.
        std::optional<std::uint64_t> insideChunk;
        // The packet's bytes as the file holds them: a PNG text chunk's text
        // (zlib data, or a raw profile of hexadecimal digits).
        ByteReader packet;
        bool compressed = false, hex = false;
        // A packet the walk had to decode to find (an EXIF profile's tag).
        std::optional<std::string> decoded;
    };
    // The blocks of a file; empty for a format whose readers parse no XMP.
    static std::vector<Block> find(const ByteReader& file);
    // A Photoshop file's EXIF resources that the image library cannot read
    // and refuses the whole file over (PSDResources::damagedExif): their ids
    // blanked, so that no reader takes them for EXIF and the rest of the file
    // reads as it is. Empty when the file has no such resource.
    static std::vector<Block> damagedPSDExif(const ByteReader& file);
    // Whether a reader of the file's format parses XMP the walkers do not
    // know of: such a file is not opened.
    static bool hasUnknownXMP(const ByteReader& file);
    // The packet's text as the libraries would read it, at most `limit` bytes
    // of it (a longer one is cut there, which is enough to refuse it); false
    // when the block cannot be read (a damaged compressed stream).
    static bool text(const Block& block, std::size_t limit, std::string& out);
};

}  // namespace vx
