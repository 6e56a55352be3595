#pragma once
// Writes the source's metadata into an image file that has just been encoded
// (the encoder writes only the pixels and the colour profile). The source's
// EXIF block (ExifBlock), IPTC record and XMP packet (ImageMetadataReader) go
// in as they were read. The EXIF block keeps its bytes and its byte order,
// maker's notes included, with only what this program changes edited where it
// stands: the software, the orientation and size of the pixels written, the
// EXIF colour space, and what no longer holds (the thumbnail, the source's
// pixel layout, the XMP properties of the source's pixels, the
// interoperability index of the colour space and its related image), and what
// the file's format requires (a JPEG's chroma positioning, resolution and
// versions; a TIFF's resolution goes through its encoder) or forbids (a TIFF's
// EXIF pixel sizes). A TIFF result is written in the block's byte order with
// the block's bytes at their offsets behind its header; its encoder's
// directory, pixels and values follow (ExifBlock::carriedIntoTIFF), so no
// maker's note moves and no value is turned into another order.
// EXIF comes from the block alone: a source without one gives a result
// without EXIF. The resolution the source states, wherever it stated it, is
// what the EXIF written says.
//
// Nothing of the source's metadata, damaged as it may be, throws out of here:
// what the library cannot read or write is left out, block by block.
//
// The EXIF block is written at its full size, a PNG's and a WebP's in their
// own chunks. A JPEG segment holds 64 KB: a larger XMP packet goes into
// extension segments; EXIF that does not fit gives back its thumbnail and
// every byte nothing reaches, is laid out anew with its maker's note moved,
// then loses the note, then is left out whole, with a notice line (Log.h)
// that names what was left out. Neither the XMP nor the
// IPTC record makes room for it: the file keeps its pixels and the blocks
// that fit. An XMP packet beyond the limits of XMPPacket is left out unread.

#include "platform/Error.h"
#include "platform/Value.h"
#include "platform/metadata/EncodedTIFF.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

class ImageMetadataWriter {
public:
    // The EXIF colour-space values.
    static constexpr int kColorSpaceSRGB = 1;
    static constexpr int kColorSpaceUncalibrated = 0xFFFF;

    // What the written file holds.
    struct Written {
        std::size_t width = 0;
        std::size_t height = 0;
        int exifColorSpace = kColorSpaceSRGB;
        // Embedded too where the encoder leaves it out (JPEG 2000).
        const Bytes* iccProfile = nullptr;
        // The interoperability index of the file's colour space ("R98" sRGB,
        // "R03" Adobe RGB), null for one it has none for.
        const char* interoperabilityIndex = "R98";
    };

    // The resolution a file written with the source's metadata states: the
    // source's (its EXIF, else what its container said: a JPEG's JFIF
    // header, a PNG's pHYs chunk, a TIFF's tags), else 72 pixels per inch.
    // The unit is TIFF's (1 none, 2 inch, 3 cm).
    struct Resolution {
        double x = 72, y = 72;
        int unit = 2;
        // Whether the source said it: a format that may go without one (PNG,
        // WebP) states only what the source did.
        bool stated = false;
    };
    static Resolution resolution(const Dictionary& properties);
    // The encoded file stating the resolution where its format keeps it
    // outside the EXIF: a TIFF's first directory (whose encoder writes the
    // horizontal value for both), a PNG's pHYs chunk. Other files, and a PNG
    // whose source stated none, stay as they are.
    static void stateResolution(Bytes& file, const Resolution& resolution);

    // The byte order a TIFF result of the source takes: its EXIF block's
    // (true for big-endian), none when it has no block and keeps the
    // encoder's. A block that cannot be carried after all leaves the
    // encoder's order too.
    static std::optional<bool> tiffByteOrder(const Dictionary& properties);
    // Whether files of the encoder format ("tiff", "png", ...) can take the tags.
    static bool canWriteFormat(std::string_view format);
    // Rewrites the metadata of an encoded file held in memory. An error
    // leaves the bytes as they were and says why nothing could be written.
    static Status write(Bytes& file, const Dictionary& properties, const Written& written);
    // A TIFF file its encoder wrote, read by ranges (a file the encoder
    // wrote need never be read whole), with the metadata: the result, which
    // is the one copy of its pixels made. The library writes into the
    // encoder's tags alone, never into a copy of the pixels.
    static Result<Bytes> writeTIFF(const EncodedTIFF& file, const Dictionary& properties, const Written& written);
};

}  // namespace vx
