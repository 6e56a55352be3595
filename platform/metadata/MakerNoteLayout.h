#pragma once
// One maker's table of what a note holds beyond its first directory's
// values, as exiftool's and exiv2's tables of makers keep it: which tags are
// sub-directories (a pointer, or a value that is a directory itself, after a
// header of its own and in an order of its own), which tags point at preview
// images, and whether a footer records where the note stood. MakerNote reads
// a note's header, base and byte order; everything a note moves with comes
// from here, so a maker is described in one place.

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

    // The sub-directory entry for the tag, when it is one.
    const SubDirectory* subDirectory(std::uint16_t tag) const;

    // The layout of the table named ("Olympus", "Nikon", "Canon", ...): one
    // with no sub-directories, previews or footer for a maker it has none for.
    static const MakerNoteLayout& of(std::string_view table);
};

}  // namespace vx
