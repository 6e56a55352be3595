/*
 * Encodes EXIF tags into a memory buffer and copies the result out whole, or returns an empty
 * block.
 */
#include "platform/ExifLayout.h"

#include <exiv2/exiv2.hpp>

namespace vx {

Bytes ExifLayout::ofTags(const Exiv2::ExifData& exif, bool bigEndian) {
    if (exif.empty()) return {};
    try {
        Exiv2::MemIo io;
        // With no earlier block to update (null, 0), the encoder builds a new one; empty IPTC and
        // XMP leave only the EXIF tags.
        Exiv2::TiffParser::encode(io, nullptr, 0, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, exif,
                                  Exiv2::IptcData(), Exiv2::XmpData());
        // open() also puts the read position back at the start.
        if (io.size() <= 0 || io.open() != 0) return {};
        Bytes block(std::size_t(io.size()));
        const long read = io.read(block.data(), long(block.size()));
        io.close();
        // A short read gives nothing, never a truncated block.
        return read == long(block.size()) ? block : Bytes();
    } catch (const std::exception&) {
        // Tags the encoder cannot lay out give no block.
        return {};
    }
}

}  // namespace vx
