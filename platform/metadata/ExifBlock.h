#pragma once
// A photo's EXIF block as bytes (a TIFF header, then the directories), carried
// as the source wrote it, in its own byte order: what the reader keeps of a
// source and the writer puts into a result.
//
// A result's block is the source's with only what the program must change
// edited where it stands: a value that fits is written in place, a directory
// that grows is written anew at the end and pointed to, a new value is
// appended and pointed to; every other byte, maker's notes included, keeps
// its offset whatever its maker counts offsets from. The thumbnail (the
// second directory and its data) no longer holds and goes, its bytes cleared.
//
// Where the block cannot stay as it is (a TIFF or camera RAW file, whose
// block is the whole file; a TIFF result, whose directories its encoder
// writes; a JPEG segment too small for the note) its directories are laid
// out anew with every value, and the maker's note goes with everything it
// reaches, its offsets moved as its maker counts them (MakerNote).

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/MakerNote.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class ExifBlock {
public:
    // Whether the bytes start with a classic TIFF header whose first
    // directory lies whole inside them and holds entries.
    static bool isSound(const ByteReader& tiff);
    // A JPEG's block: the first "Exif\0\0" APP1 segment's payload that is
    // sound (a stray segment before the real one does not count).
    static std::optional<ByteReader> inJPEG(const ByteReader& jpeg);
    // A JPEG's damaged block: the first segment that starts with a TIFF
    // header whose first directory is not there (a stray segment of another
    // layout is none, nor is an encoder's directory of no entries).
    static std::optional<ByteReader> damagedInJPEG(const ByteReader& jpeg);
    // A maker's note that cannot go where a block is laid out anew: its
    // maker and size ("Canon, 12.3 KB"), and why.
    struct NoteLeftOut {
        std::string name, why;
    };
    // A TIFF or camera RAW file's EXIF as a block of its own: the first
    // directory's tags that describe the photograph (not its pixels), and the
    // EXIF, GPS and interoperability directories with every value and the
    // maker's note (or, when it cannot go, `leftOutNote` names it). Empty
    // when the file has none of them.
    static Bytes ofTIFFFile(const ByteReader& file, NoteLeftOut* leftOutNote = nullptr);

    // The block's maker's note, when it has one.
    static std::optional<MakerNote> makerNote(const ByteReader& block);

    // One change of a result's block. Values are in the block's byte order
    // (the helpers below make them).
    enum class Place { IFD0, Exif, Interop };
    enum class When { Always, IfAbsent, IfPresent };
    struct Change {
        Place place = Place::IFD0;
        std::uint16_t tag = 0, type = 0;
        std::uint32_t count = 0;
        Bytes value;       // empty: the tag is removed
        When when = When::Always;
    };
    static Change ascii(Place place, std::uint16_t tag, const std::string& text);
    static Change shorts(Place place, std::uint16_t tag, std::vector<std::uint16_t> values, bool bigEndian);
    static Change longs(Place place, std::uint16_t tag, std::vector<std::uint32_t> values, bool bigEndian);
    static Change rational(Place place, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator,
                           bool bigEndian);
    static Change undefined(Place place, std::uint16_t tag, const Bytes& bytes);
    static Change removed(Place place, std::uint16_t tag);

    // The tags of the first directory that lay out a file's pixels, its
    // thumbnail and blocks kept elsewhere: no result keeps the source's.
    static bool isPixelLayoutTag(std::uint16_t tag);

    // The block with the changes made where they stand and the thumbnail
    // gone; empty when the block cannot be read.
    static Bytes edited(const Bytes& block, const std::vector<Change>& changes);
    // The block laid out anew without its maker's note; empty when it
    // cannot be read.
    static Bytes withoutMakerNote(const Bytes& block);
    // The TIFF file (its directories as its encoder wrote them) with the
    // block carried into it: the block's first directory's tags merged into
    // the file's (written anew at its end), the EXIF, GPS and
    // interoperability directories and the maker's note behind them, in the
    // file's byte order. A note that cannot go is left out and `leftOutNote`
    // names it ("Canon, 12.3 KB") and why. The file as it was when either
    // cannot be read.
    static Bytes carriedIntoTIFF(const Bytes& tiff, const Bytes& block, NoteLeftOut* leftOutNote = nullptr);
};

}  // namespace vx
