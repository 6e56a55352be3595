#pragma once
// Encodes a bitmap as a file of a given type identifier through the system
// encoder (OpenImageIO), which writes the pixels and the colour profile; the
// metadata of a dictionary in the layout ImageSource reads is then written
// into the file as the source held it (ImageMetadataWriter).
//
// The encoder and the tagging work on a file in memory, so neither ever meets
// a failing disk (the JPEG library would end the process on a failed write);
// the file is then written whole or not at all by
// FileSystem::writeFileAtomically. A TIFF's encoder writes into a file that
// lives in memory (memfd); its tags are written apart from its pixels, which
// are read from there, strip by strip, into the result: the one copy of them
// the process holds. Where the result's strips are written anew on the way
// (a result in the other byte order), the encoder leaves them uncompressed
// and they are compressed then, once.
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
    static Result<Bytes> encodeBitmap(const Bitmap& bitmap, std::string_view typeIdentifier,
                                      const Dictionary* properties = nullptr, double quality = 0.85);
    // encodeBitmap, then an atomic write of a document (the umask's mode).
    static Status writeBitmap(const Bitmap& bitmap, const std::string& path, std::string_view typeIdentifier,
                              const Dictionary* properties = nullptr, double quality = 0.85);

private:
    // encodeBitmap; a TIFF result's strips may be left for the metadata
    // writer to compress where it writes them anew anyway.
    static Result<Bytes> encodeWith(const Bitmap& bitmap, std::string_view typeIdentifier, const Dictionary* properties,
                                    double quality, bool mayPackLater);
};

}  // namespace vx
