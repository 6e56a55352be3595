#pragma once
// Writes the source's metadata into an image file that has just been encoded
// (the encoder writes only the pixels and the colour profile). The source's
// EXIF block, IPTC record and XMP packet (ImageMetadataReader) go in as they
// were read, every EXIF tag with its own type and count; only what this
// program changes differs: the software, the orientation and size of the
// pixels written, the EXIF colour space, and what no longer holds (the
// thumbnail, the source's pixel layout, the XMP properties of the source's
// pixels). A source without an EXIF block has its "{TIFF}", "{Exif}" and
// "{GPS}" values written as EXIF tags instead.
//
// A block the file cannot hold (a JPEG segment holds 64 KB) is left out of
// that file alone, with a notice line (Log.h): the file keeps its pixels and
// the blocks that fit.

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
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
    };

    // Whether files of the encoder format ("tiff", "png", ...) can take the tags.
    static bool canWriteFormat(std::string_view format);
    // Rewrites the metadata of an encoded file held in memory. An error
    // leaves the bytes as they were and says why nothing could be written.
    static Status write(Bytes& file, const Dictionary& properties, const Written& written);
};

}  // namespace vx
