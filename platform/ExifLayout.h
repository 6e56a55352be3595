#pragma once
// EXIF tags as one block in TIFF layout, at their full size: what the reader
// keeps of a source and the writer puts into a result. (exiv2's encoder for
// JPEG segments would drop large tags to fit 64 KB.)

#include "platform/Value.h"

namespace Exiv2 {
class ExifData;
}

namespace vx {

class ExifLayout {
public:
    // Empty when there are no tags or the encoder gives nothing (it throws nothing).
    static Bytes ofTags(const Exiv2::ExifData& exif, bool bigEndian = false);
};

}  // namespace vx
