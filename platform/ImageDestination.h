#pragma once
// Writes a bitmap to a file of a given type identifier through the system
// encoder (OpenImageIO), with its colour profile and a metadata dictionary in
// the layout ImageSource reads. Camera fields the encoder drops for a format
// are written again as EXIF tags (ImageMetadataWriter).
//
// The dictionary also carries the destination's options:
//   kImageDestinationLossyCompressionQuality  0..1, replaces `quality`
//   "{TIFF}" "Compression"                    a TIFF compression code (1 none,
//                                             5 LZW, 8 or 32946 deflate,
//                                             32773 PackBits, 7 JPEG); LZW
//                                             when absent or unknown
//   "Depth"                                   bits per sample of the file; it
//                                             can lower the bitmap's depth,
//                                             never raise it

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

inline constexpr const char* kImageDestinationLossyCompressionQuality = "kCGImageDestinationLossyCompressionQuality";
inline constexpr const char* kImagePropertyTIFFCompression = "Compression";

class ImageDestination {
public:
    // The encoder's name for a TIFF compression code; lzw for an unknown one.
    static const char* tiffCompressionName(std::int64_t code);

    // quality 0..1 for lossy formats. Alpha is written when the bitmap has one
    // and the format can hold it.
    static Status writeBitmap(const Bitmap& bitmap, const std::string& path, std::string_view typeIdentifier,
                              const Dictionary* properties = nullptr, double quality = 0.85);
};

}  // namespace vx
