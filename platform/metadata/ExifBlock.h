#pragma once
// A photo's EXIF block as bytes (a TIFF header, then the directories), carried
// as the source wrote it, in its own byte order: what the reader keeps of a
// source and the writer puts into a result.
//
// A result's block is the source's with only what the program must change
// edited where it stands: a value that fits is written in place, a directory
// that grows is written anew and pointed to, a new value goes into the room
// the block gives back (the cleared thumbnail, the padding nothing reaches)
// or after its last kept byte; every other byte, maker's notes included,
// keeps its offset from the TIFF header and its byte order, whatever its
// maker counts offsets from. The thumbnail (the second directory and its
// data) no longer holds and goes, its bytes cleared.
//
// A TIFF result keeps the block's bytes at their offsets too: the block
// follows the result's header (in the block's byte order) as it stands, and
// the result's own directory, values and pixels come after it. A TIFF or
// camera RAW source's structures are carried at their offsets where its block
// can hold them (they lie within kMaxInPlaceBytes of its header). Only where
// they cannot (a source whose EXIF lies far into the file, a JPEG segment too
// small for the block) are the directories laid out anew, the maker's note
// moved as its maker counts its offsets (MakerNote) or left out with a line.
// No value is ever turned into another byte order.
//
// Directories are followed as readers follow them: the first directory's
// EXIF (and its interoperability directory) and GPS, then the thumbnail's. A
// pointer to a directory already walked is a loop, and one to a directory
// whose entries run past the block cannot be read alike by every reader:
// either is dropped, never followed, and a result keeps no such pointer.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/EncodedTIFF.h"
#include "platform/metadata/MakerNote.h"
#include "platform/metadata/TIFFDirectories.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

struct ParsedExifBlock;

class ExifBlock {
public:
    // A block read once (its header, its directories followed as readers
    // follow them, its maker's note) and handed down to every step of a
    // write that looks at it. The block's bytes must outlive it.
    class Read {
    public:
        bool bigEndian() const;
        // The first directory's entries, as they stand.
        const std::vector<TIFFDirectories::Entry>& firstDirectory() const;
        const ByteReader& bytes() const;

    private:
        friend class ExifBlock;
        std::shared_ptr<const ParsedExifBlock> parsed_;
    };
    // None when the block is not sound (isSound).
    static std::optional<Read> read(const ByteReader& block);

    // Whether the bytes start with a classic TIFF header whose first
    // directory lies whole inside them and holds entries.
    static bool isSound(const ByteReader& tiff);
    // A JPEG's block: the first "Exif\0\0" APP1 segment's payload that is
    // sound (a stray segment before the real one does not count).
    static std::optional<ByteReader> inJPEG(const ByteReader& jpeg);
    // A JPEG's damaged block: the first segment that starts with a TIFF
    // header whose first directory is not there, cut short or inside the header
    // (a stray segment of another layout is none, nor is an encoder's directory of no entries).
    static std::optional<ByteReader> damagedInJPEG(const ByteReader& jpeg);
    // A maker's note that cannot go where a block is laid out anew: its
    // maker and size ("Canon, 12.3 KB"), and why.
    struct NoteLeftOut {
        std::string name, why;
    };
    // Past this many bytes from the header, a TIFF or camera RAW file's EXIF
    // structures are laid out anew rather than carried where they stand.
    static constexpr std::uint64_t kMaxInPlaceBytes = std::uint64_t(1) << 20;
    // A TIFF or camera RAW file's EXIF as a block of its own: the first
    // directory's tags that describe the photograph and its camera (not its
    // pixels; a maker's note TIFF/EP keeps there and Kodak's directories
    // among them), and the EXIF, GPS and interoperability directories with
    // every value and the maker's note. Where they lie within
    // kMaxInPlaceBytes, close together, the block is the file's bytes up to
    // the end of what they reach (what nothing reaches cleared), its new
    // first directory at the end; else (far into the file, or behind pixels
    // that would be carried as padding) they are laid out anew and the note
    // moved (or, when it cannot go, `leftOutNote` names it, and padding is
    // kept where the note could stay). Empty when the file has none of them.
    static Bytes ofTIFFFile(const ByteReader& file, NoteLeftOut* leftOutNote = nullptr);

    // What a result leaves out of the block's pointers to directories (a
    // loop, a directory cut short, a pointer in a directory not its own), of
    // values read from its header and of the note's previews that lie
    // outside it, each said as "GPS pointer in the result: it leads to the
    // EXIF directory, already read".
    // `wholeFile`: a TIFF or camera RAW file, as ofTIFFFile takes it.
    static std::vector<std::string> pointersLeftOut(const ByteReader& block, bool wholeFile = false);
    static std::vector<std::string> pointersLeftOut(const Read& block);

    // The block's maker's note, when it has one.
    static std::optional<MakerNote> makerNote(const ByteReader& block);

    // One change of a result's block. Values are in the block's byte order
    // (the helpers below make them).
    enum class Place { IFD0, Exif, Interop, GPS };
    enum class When { Always, IfAbsent, IfPresent };
    struct Change {
        Place place = Place::IFD0;
        std::uint16_t tag = 0, type = 0;
        std::uint32_t count = 0;
        Bytes value;       // empty: the tag is removed
        When when = When::Always;
        // A value whose bytes depend on where it lands (a maker's note
        // whose offsets count from the TIFF header): given that place, its
        // bytes, `value.size()` of them; empty leaves the tag out.
        std::function<Bytes(std::uint64_t at)> placed = nullptr;
    };
    static Change ascii(Place place, std::uint16_t tag, const std::string& text);
    static Change shorts(Place place, std::uint16_t tag, std::vector<std::uint16_t> values, bool bigEndian);
    static Change longs(Place place, std::uint16_t tag, std::vector<std::uint32_t> values, bool bigEndian);
    static Change rational(Place place, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator,
                           bool bigEndian);
    static Change undefined(Place place, std::uint16_t tag, const Bytes& bytes);
    static Change removed(Place place, std::uint16_t tag);
    // A DNG's maker's note, kept in its first directory's private data
    // (MakerNote::inDNGPrivateData), as the EXIF directory's maker's note,
    // where every reader of a JPEG, PNG or WebP file looks: its offsets
    // counted anew from where it lands. None when the block has no such
    // note or has a maker's note of its own; when the note cannot go,
    // `leftOutNote` names it and says why.
    static std::optional<Change> dngMakerNote(const ByteReader& block, NoteLeftOut* leftOutNote = nullptr);
    static std::optional<Change> dngMakerNote(const Read& block, NoteLeftOut* leftOutNote = nullptr);

    // The tags of the first directory that lay out a file's pixels, its
    // thumbnail and blocks kept elsewhere: no result keeps the source's.
    // A DNG's camera tags (its model names, serial number, lens, original
    // file name and private data) describe the camera, not the pixels.
    static bool isPixelLayoutTag(std::uint16_t tag);

    // How much of a block edited() gives back as room for what it writes
    // anew: the cleared thumbnail and a tail of zeros past the last byte
    // anything reaches, or (Compact) every byte past it.
    enum class Room { Zeros, Compact };
    // The block with the changes made where they stand and the thumbnail
    // gone; empty when the block cannot be read. A change is made in the
    // directory of its place alone; a place whose pointer is a loop has a
    // directory of its own written anew when a change needs one.
    static Bytes edited(const Bytes& block, const std::vector<Change>& changes, Room room = Room::Zeros);
    static Bytes edited(const Read& block, const std::vector<Change>& changes, Room room = Room::Zeros);
    // The block laid out anew, smallest: every directory and value packed
    // behind the header, the maker's note moved as its maker counts its
    // offsets; when the note cannot go, empty and `leftOutNote` names it.
    // Empty when the block cannot be read.
    static Bytes laidOutAnew(const Bytes& block, NoteLeftOut* leftOutNote = nullptr);
    // The block laid out anew without its maker's note; empty when it
    // cannot be read.
    static Bytes withoutMakerNote(const Bytes& block);
    // The TIFF file its encoder wrote (either order; EncodedTIFF) with the
    // block carried into it: a file in the block's byte order whose header
    // the block's bytes follow as they stand, every offset kept; then the
    // encoder's strips and the first directory, which holds the encoder's
    // tags as `tagged` holds them (EncodedTIFF::tags with the tagging
    // library's metadata written into it), the block's first directory's
    // descriptive tags (pointing at their values in the block) and the
    // pointers to the block's EXIF and GPS directories. The strips are read
    // from the encoder's file one by one into the result, turned into the
    // block's order (TIFFByteOrder) when it wrote the other, and packed as
    // the result's where the encoder left them uncompressed for it
    // (EncodedTIFF::packsAnew): the result is the one copy of the pixels made. The file's own colour profile and
    // Photoshop resources are the only ones it has; its IPTC record is the
    // file's own, else the one the block keeps in its first directory (a
    // record of the block's that differs from the file's own is said in
    // `iptcLeftOut`). A maker's note the block keeps in its first directory
    // (TIFF/EP) and a camera's directories there are carried with it. An
    // empty block gives the file with `tagged`'s tags alone, in its order.
    // Empty, with `why` said, when the block or the file cannot be read.
    static Bytes carriedIntoTIFF(const EncodedTIFF& file, const Bytes& tagged, const Bytes& block,
                                 std::string* why = nullptr, std::string* iptcLeftOut = nullptr);
};

}  // namespace vx
