#pragma once
// The one walker of a PNG file's chunks, and the metadata chunks that exiv2
// reads or writes its own way: the IPTC record as a "Raw profile type iptc"
// text chunk holds its bytes, the XMP packet of an international text chunk,
// and EXIF in the standard eXIf chunk (exiv2 writes a compressed text chunk
// in the layout of a JPEG segment, whose encoder drops tags past 64 KB).

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class PNGChunks {
public:
    // The bytes that hexadecimal digits spell, other characters (line
    // breaks, spaces) skipped, at most `limit` of them: a raw profile's body.
    static std::string fromHexDigits(std::string_view text, std::size_t limit);

    struct Chunk {
        std::uint64_t at = 0;  // where its length is
        std::string_view type;
        ByteReader body;
        // The whole chunk: length, type, body and CRC.
        std::uint64_t size() const { return 12 + body.size(); }
    };
    // The chunks behind the signature up to IEND, as far as they lie whole
    // inside the bytes; empty when the bytes are no PNG.
    static std::vector<Chunk> list(const ByteReader& file);
    static bool isPNG(const ByteReader& file) { return file.startsWith("\x89PNG\r\n\x1a\n"); }

    // A text chunk (tEXt, zTXt, iTXt) read as far as its layout goes: the
    // keyword, and where its text starts and whether it is compressed. False
    // for another chunk or a damaged layout.
    struct Text {
        std::string_view keyword;
        ByteReader text;
        bool compressed = false;
    };
    static bool text(const Chunk& chunk, Text& text);
    // At most `limit` bytes of a zlib stream; false when it is damaged (a
    // stream cut short of its end is damaged; one longer than the limit is not).
    static bool inflated(const ByteReader& stream, std::size_t limit, std::string& out);
    // The chunk's CRC as the bytes of its type and body make it.
    static std::uint32_t crcOf(const ByteReader& typeAndBody);

    // The metadata chunks are read wherever they stand, before the image
    // data or after it (exiftool and exiv2 read them there too).
    // The IIM data sets of the IPTC record, or empty.
    static Bytes iptcRecord(const std::uint8_t* data, std::size_t size);
    // The XMP packet of the international text chunk, compressed or not, or
    // else of a raw APP1 profile that holds a JPEG's XMP segment; empty when
    // there is neither, or when the chunk's compressed text cannot be
    // inflated, and then `why` (when given) says so. (exiv2 refuses a whole
    // file whose compressed text inflates past 128 KB, and reads no XMP from
    // an APP1 profile.) A packet that inflates past XMPPacket's limit comes
    // back cut just past it, for the limit to refuse.
    static std::string xmpPacket(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);
    // The EXIF block (TIFF layout) of the eXIf chunk, or else of a raw EXIF
    // or APP1 profile (from the digits it holds, whatever length it states,
    // as exiftool reads it); empty when there is none.
    static Bytes exifBlock(const std::uint8_t* data, std::size_t size);
    // The text of the "Comment" text chunks (a PNG's place for a comment), as
    // UTF-8 (a tEXt or zTXt chunk's Latin-1 converted); a chunk whose
    // compressed text cannot be inflated gives none, and counts in `damaged`.
    static std::vector<std::string> comments(const std::uint8_t* data, std::size_t size,
                                             std::size_t* damaged = nullptr);
    // The file with a "Comment" text chunk for each text before its image
    // data (tEXt for ASCII, iTXt for other UTF-8, the bytes of anything else
    // read as Latin-1 in tEXt), in place of any it had; as it was when the
    // bytes are no PNG. A text is taken up to its first zero byte, which
    // a PNG text cannot hold.
    static Bytes withComments(const Bytes& png, const std::vector<std::string>& texts);
    // The file with the EXIF block (TIFF layout) in an eXIf chunk before its
    // image data; as it was when the bytes are no PNG.
    static Bytes withExifChunk(const Bytes& png, const Bytes& block);
    // The file stating its resolution in a pHYs chunk, in place of one it
    // had: pixels per metre, or (perMetre false) a bare aspect ratio.
    static Bytes withPhysChunk(const Bytes& png, std::uint32_t x, std::uint32_t y, bool perMetre);
    // The resolution a pHYs chunk states; false when the file has none.
    struct Phys {
        std::uint32_t x = 0, y = 0;
        bool perMetre = false;
    };
    static bool physChunk(const std::uint8_t* data, std::size_t size, Phys& phys);
};

}  // namespace vx
