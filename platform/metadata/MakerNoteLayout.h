#pragma once
// The makers' table of maker's notes, as exiftool's and exiv2's tables of
// makers keep it, so a maker is described in one place: how each of its
// notes is told apart (a header, or the block's Make), where its directory
// is, in which byte order and what its offsets count from (Header, tried in
// order); and what a note holds beyond its first directory's values (the
// layout named by its row): which tags are sub-directories (a pointer, or a
// value that is a directory itself, after a header of its own and in an
// order of its own), which tags point at preview images, and whether a
// footer records where the note stood. MakerNote reads a note by its row;
// a note whose row's layout does not check out moves as nothing, and is said.

#include "platform/metadata/ByteReader.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vx {

struct MakerNoteLayout {
    // A tag (or every `step`th tag of a range) whose value leads to a
    // directory: a LONG pointer, or an UNDEFINED value that holds it. The
    // directory starts `skip` bytes past where the pointer or value leads
    // (Ricoh's "[Ricoh Camera Info]\0"), in the note's order, or in the
    // order its count reads in (`countOrder`), or big-endian
    // (`bigEndian`); its offsets count as the note's do.
    struct SubDirectory {
        std::uint16_t from = 0, to = 0, step = 1;
        std::uint64_t skip = 0;
        bool countOrder = true;
        bool bigEndian = false;
        bool has(std::uint16_t tag) const { return tag >= from && tag <= to && (tag - from) % step == 0; }
    };
    // A preview image: the tag of its offset (a LONG counted as the note's
    // other offsets are) and of its length; or, where both are items of one
    // LONG array (Canon's PreviewImageInfo), that tag and their items.
    struct Preview {
        std::uint16_t start = 0, length = 0;
        bool inArray = false;
        std::uint8_t startItem = 0, lengthItem = 0;
    };

    std::string_view name;
    std::span<const SubDirectory> subDirectories;
    std::span<const Preview> previews;
    // The note ends with a TIFF-like footer in its order ("II*\0" or
    // "MM\0*", then where the note stood when its offsets were written).
    bool footer = false;

    // One way a note is told apart and read. `matches` looks at the note's
    // first bytes and the block's Make; the first row that matches gives
    // who wrote it (`maker`, else the group the Make names) and whose layout
    // it has (`table`, else the maker's), and either that it is a blob of no
    // directories (`blob`: what it holds reads alike in a block of either
    // order with `anyOrder`) or where its directory is: `ifd` bytes into it
    // (or `ifdOf` says, or it is looked for in its first 32 bytes with
    // `scan`), in the order "II" or "MM" at `orderAt` names, or a fixed one
    // (`fixedOrder` 0 little, 1 big), else the one its entry count reads
    // in; its offsets count from the TIFF header, from the note (offset 0
    // lying `baseFromNote` bytes into it; below 0, from the camera's file,
    // which no block has), or from either, whichever reads.
    struct Seen {
        const ByteReader& note;
        std::string_view make;   // as the block writes it
        std::string_view upper;  // in capitals
        bool starts(std::string_view text, std::uint64_t at = 0) const { return note.startsWith(text, at); }
        std::uint8_t byte(std::uint64_t at) const { return note.u8(at).value_or(0); }
        bool makeStarts(std::string_view text) const { return upper.starts_with(text); }
    };
    enum class Base { TIFF, Note, TIFFOrNote };
    struct Header {
        bool (*matches)(const Seen&) = nullptr;
        const char* maker = nullptr;
        const char* table = nullptr;
        bool blob = false;
        bool anyOrder = false;
        std::uint64_t ifd = 0;
        std::uint64_t (*ifdOf)(const ByteReader& note) = nullptr;
        bool scan = false;
        int orderAt = -1;
        int fixedOrder = -1;
        Base base = Base::TIFF;
        std::int64_t baseFromNote = 0;
    };
    // Every row, in the order they are tried.
    static std::span<const Header> headers();

    // The sub-directory entry for the tag, when it is one.
    const SubDirectory* subDirectory(std::uint16_t tag) const;

    // The layout of the table named ("Olympus", "Nikon", "Canon", ...): one
    // with no sub-directories, previews or footer for a maker it has none for.
    static const MakerNoteLayout& of(std::string_view table);
};

}  // namespace vx
