#pragma once
// EXIF tags as one block in TIFF layout, at their full size: what the reader
// keeps of a source and the writer puts into a result. (exiv2's encoder for
// JPEG segments would drop large tags to fit 64 KB.)
//
// A camera's maker's note goes through as the camera wrote it: exiv2 rebuilds
// the notes it knows from its own model of them, which leaves out what the
// model does not hold (sub-directories it has no table for). The note's bytes
// are carried instead and put back behind the block's other data, its offsets
// moved with it where they count from the TIFF header.

#include "platform/Value.h"

#include <cstddef>
#include <cstdint>

namespace Exiv2 {
class ExifData;
}

namespace vx {

class ExifLayout {
public:
    // Empty when there are no tags or the encoder gives nothing (it throws nothing).
    static Bytes ofTags(const Exiv2::ExifData& exif, bool bigEndian = false);

    // A maker's note as read, and where it stood (from the TIFF header).
    struct MakerNote {
        Bytes bytes;
        std::uint32_t offset = 0;
    };
    // The maker's note of an EXIF block in TIFF layout when its directory is
    // laid out as this class can move it (every value it points to lies
    // within the note); empty otherwise.
    static MakerNote makerNoteOf(const std::uint8_t* tiff, std::size_t size);
    // Whether the note can go into a block of the byte order: a note whose
    // header does not name its order is read in the block's.
    static bool canMove(const MakerNote& note, bool bigEndian);
    // Replaces the maker's note in exiv2's model by a short stand-in, which
    // withMakerNote fills once the block is written.
    static void standInForMakerNote(Exiv2::ExifData& exif);
    // The block (TIFF layout) with the note behind its other data in place of
    // the stand-in's value; without the MakerNote entry when the note is
    // empty or cannot be moved. As it was when it has no MakerNote entry.
    static Bytes withMakerNote(const Bytes& tiff, const MakerNote& note);
};

}  // namespace vx
