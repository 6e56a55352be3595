#pragma once
// The one walker of a JPEG file's segments, and the metadata segments that
// exiv2 leaves alone: the extension of an XMP packet (segments of its own,
// each naming the extension by its GUID with the extension's full length and
// the offset of its piece), the IPTC record as its Photoshop resource holds
// it, bytes as written, and the comments, which exiv2 reads one of and
// writes with a zero byte of its own behind it.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class JPEGSegments {
public:
    // The largest payload of a segment.
    static constexpr std::size_t kMaxPayload = 65533;
    // What an XMP segment's namespace name leaves of it.
    static constexpr std::size_t kStandardXMPBytes = kMaxPayload - 29;
    // The names that start an XMP, an EXIF and a Photoshop segment's payload
    // (each with its zero byte).
    static constexpr std::string_view kXMPName{"http://ns.adobe.com/xap/1.0/\0", 29};
    static constexpr std::string_view kExifName{"Exif\0\0", 6};
    static constexpr std::string_view kPhotoshopName{"Photoshop 3.0\0", 14};

    struct Segment {
        std::uint8_t marker = 0;
        std::size_t at = 0;  // where the marker is
        std::size_t payload = 0;
        std::size_t size = 0;
        ByteReader bytes;  // the payload
    };
    // The segments before the image data, as far as they lie whole inside the
    // bytes; empty when the bytes are no JPEG.
    static std::vector<Segment> list(const ByteReader& file);
    static std::vector<Segment> list(const std::uint8_t* data, std::size_t size) {
        return list(ByteReader(data, size));
    }
    static bool isJPEG(const ByteReader& file) { return file.startsWith("\xFF\xD8\xFF"); }

    // The extension of the XMP packet named by the GUID, put together from its
    // pieces; empty when a piece is missing or it is larger than `limit`,
    // and then `why` (when given) says which.
    static std::string extendedXMP(const std::uint8_t* data, std::size_t size, std::string_view guid, std::size_t limit,
                                   std::string* why = nullptr);
    // The IIM data sets of the IPTC record, or empty.
    static Bytes iptcRecord(const std::uint8_t* data, std::size_t size);
    // The same from a Photoshop resource block ("8BIM" resources), wherever a
    // file keeps one.
    static Bytes iptcFromResources(const std::uint8_t* data, std::size_t size);
    // The Photoshop resource block of the file's segments (it may run on over
    // several), or empty.
    static Bytes photoshopResources(const ByteReader& file);
    // The file with the extension's segments behind its standard XMP segment
    // (behind its first segments when it has none).
    static Bytes withExtendedXMP(const Bytes& file, std::string_view extension, std::string_view guid);

    // The comments (COM segments: a camera's or an editor's words), each
    // one's bytes as written, in the file's order.
    static std::vector<ByteReader> comments(const ByteReader& file);
    // The file with a COM segment for each comment behind its application
    // segments, in place of any it had; as it was when the bytes are no JPEG
    // or a comment is larger than a segment holds.
    static Bytes withComments(const Bytes& file, const std::vector<Bytes>& comments);
};

}  // namespace vx
