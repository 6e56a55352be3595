#pragma once
// The metadata blocks of an ISO base media file (BMFFBoxes), read from its
// own boxes as exiftool reads them; the metadata library reads such a file
// as a movie and makes its track properties up into XMP, which no photo has.
//
// A Canon CR3 (and Canon's other files of this container) keeps its camera
// data in the box under "moov" named 85c0b687-820f-11e0-8111-f4ce462b6a48:
// CMT1 the first directory (IFD0), CMT2 the EXIF directory, CMT3 the Canon
// maker's note, CMT4 the GPS directory, each a TIFF structure of its own (a
// header, one directory and its values, offsets counted from that header).
// They become one EXIF block, as a JPEG carries it: the first directory
// pointing to the EXIF and GPS directories, the EXIF directory holding the
// maker's note, each directory with its values behind it, every value's bytes
// as the box held them and every offset counted from the block's header (the
// note's too, as Canon counts them). All four are in one byte order, the
// first's; a box in the other is left out, as is one whose structure cannot
// be read, and a tag whose value lies outside its box. Each is said.
//
// The XMP packet is the payload of the top-level box named
// be7acfcb-97a9-42e8-9c71-999491e3afac, when it holds a packet.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <string>
#include <vector>

namespace vx {

class BMFFMetadata {
public:
    // A box larger than this is no camera block (they are tens of KB).
    static constexpr std::uint64_t kMaxBlockBytes = std::uint64_t(16) << 20;

    struct Read {
        Bytes exifBlock;        // empty when the file has none that can be read
        std::string xmpPacket;  // as the box holds it
        // What is left out, each the rest of a line that starts "The photo's "
        // ("maker's note (Canon) is left out: its box CMT3 ...").
        std::vector<std::string> leftOut;
        // Whether the file keeps Canon's camera box or an XMP box at all.
        bool canonBox = false, xmpBox = false;
        // Whether it keeps its metadata as items ("meta" at the top, as HEIF
        // and AVIF do), which only the HEIF reader reads.
        bool items = false;
    };
    // Nothing but `leftOut` lines when the bytes are no ISO base media file.
    static Read read(const ByteReader& file);
};

}  // namespace vx
