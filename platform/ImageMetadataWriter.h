#pragma once
// Writes camera metadata into an image file that has just been encoded.
// The image encoder keeps only part of a metadata dictionary in some formats
// (no ISO speed in TIFF, hardly anything in PNG and JPEG 2000), so the
// fields of the dictionary's "{TIFF}", "{Exif}" and "{GPS}" parts are
// written again as EXIF tags, and the EXIF colour-space tag is set to what
// the pixels are in. The source's IPTC record and XMP packet
// (ImageMetadataReader) are written whole, the XMP without the properties of
// the source's pixels, orientation and thumbnail. Geometry tags are never
// copied: the file's own size, depth and layout stand.

#include "platform/Error.h"
#include "platform/Value.h"

#include <string>
#include <string_view>

namespace vx {

class ImageMetadataWriter {
public:
    // The EXIF colour-space values.
    static constexpr int kColorSpaceSRGB = 1;
    static constexpr int kColorSpaceUncalibrated = 0xFFFF;

    // Whether files of the encoder format ("tiff", "png", ...) can take the tags.
    static bool canWriteFormat(std::string_view format);
    // Rewrites the metadata of an encoded file held in memory. An error
    // leaves the bytes as they were and says why the tags could not be
    // written. A colour profile given is embedded too where the encoder
    // leaves it out (JPEG 2000).
    static Status write(Bytes& file, const Dictionary& properties, int exifColorSpace,
                        const Bytes* iccProfile = nullptr);
};

}  // namespace vx
