#pragma once
// A camera maker's note inside an EXIF block, read as exiftool reads it:
// which maker's layout it has (a header, or the block's Make), where its
// directory is, in which byte order, and what its offsets count from, each
// as its maker's row of MakerNoteLayout says.
// A header may name all three (Olympus "OLYMPUS\0II", Nikon's own TIFF
// header, Pentax, Fujifilm, Apple: offsets from the note); most notes count
// from the block's TIFF header. A note that names no order (Canon, Nikon
// without a header, Kodak, Ricoh, JVC, Minolta, ...) is in the order its
// entry count reads in, which need not be the block's: a program that turned
// a block into the other order often left its note as it was. A Canon note's
// footer ("II*\0" or "MM\0*", in the note's order, and an offset) records
// where the note stood when its offsets were written, so a note an earlier
// program moved without fixing them still reads.
//
// Where a block is carried whole its notes need nothing: every byte keeps its
// offset. Where a note must move it goes with everything its directories
// reach, as one region: sub-directories (IFD or LONG pointers, or UNDEFINED
// blocks that are directories themselves, as Olympus writes them) and the
// previews its offsets point to, which may lie past its declared length (what
// each maker's directories hold beyond their values is one table,
// MakerNoteLayout). The
// offsets that count from the TIFF header, and a Canon footer, move with it,
// so the note reads as it did. No value is ever turned into another byte
// order: a note goes only into a block where it reads in its own.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class MakerNote {
public:
    // The note whose value lies at [at, at + size) of the block (a TIFF
    // header first; `block` in the block's order). `make` is the block's
    // Make, which tells a Canon footer from the same bytes of another maker.
    static MakerNote in(const ByteReader& block, std::uint64_t at, std::uint64_t size, const std::string& make);

    // Who wrote it, as exiftool names the group of its tags ("Canon",
    // "Kodak" for "EASTMAN KODAK COMPANY", "GE", "HP"), for the lines that
    // say it is left out.
    const std::string& maker() const { return maker_; }
    std::uint64_t start() const { return start_; }
    std::uint64_t size() const { return size_; }
    // The bytes that go with it: the note and every directory and value its
    // directories reach, which may lie past its declared end.
    std::uint64_t regionStart() const { return regionStart_; }
    std::uint64_t regionEnd() const { return regionEnd_; }
    // The bytes readers take for it where it stands: its region, or, where
    // its directories read but cannot move (a value lies outside the
    // block), the note and every value of theirs that lies inside, past its
    // declared end as well.
    std::uint64_t readStart() const { return readStart_; }
    std::uint64_t readEnd() const { return readEnd_; }
    // A preview image its directories point to outside the block (after a
    // JPEG's picture, in a trailer): where its offset and its length are
    // written, in the order they are. A result cannot carry it, and clears
    // both, so no reader takes other bytes for the camera's preview.
    struct Pointer {
        std::uint64_t offsetAt = 0, lengthAt = 0;
        std::uint8_t lengthBytes = 4;  // a SHORT's 2 or a LONG's 4
        bool bigEndian = false;
        std::uint64_t length = 0;
    };
    const std::vector<Pointer>& previewsOutside() const { return previewsOutside_; }
    // Whether its directories were read (else it moves as opaque bytes).
    bool structured() const { return structured_; }
    // Whether it can go, at another place, into a block of the order: its
    // directories were read (or it holds no offsets), and it reads in that
    // block in its own order (its order is named, or is the block's, or is
    // the one the source block had). Never by turning its values.
    bool canMove(bool bigEndian) const;
    // Why it cannot (for the line that says it is left out); empty when it can.
    std::string whyNot(bool bigEndian) const;
    // The order its directory is written in (the block's for a blob).
    bool bigEndian() const { return structured_ ? layout_.bigEndian : blockBigEndian_; }
    // The region's bytes as they read when its first byte lies at
    // `newRegionStart` of a block (TIFF header at 0) of the order; empty
    // when it cannot go there (canMove).
    Bytes placedAt(const ByteReader& block, std::uint64_t newRegionStart, bool bigEndian) const;

    // A DNG's note, kept in its private data (DNGPrivateData, 0xC634) as
    // "Adobe\0", "MakN", a big-endian count, the note's byte order ("II" or
    // "MM"), the big-endian offset where it stood in the camera's file (where
    // its offsets count from), then the note.
    struct Kept {
        ByteReader bytes;
        bool bigEndian = false;
        std::uint64_t originalAt = 0;
    };
    static std::optional<Kept> inDNGPrivateData(const ByteReader& privateData);
    // The kept note's bytes as they read at `at` of a block of the order
    // (TIFF header at 0), its offsets counted anew from there; empty, with
    // `why` said, when it cannot go there (its values lie outside it, or it
    // reads in another order than the block's). `make` is the file's Make;
    // `maker` is told who wrote the note.
    static Bytes fromDNG(const Kept& kept, const std::string& make, std::uint64_t at, bool bigEndian,
                         std::string* why = nullptr, std::string* maker = nullptr);

private:
    struct Layout {
        std::uint64_t ifd = 0;  // where its directory is, in the block
        bool bigEndian = false;
        bool orderNamed = false;   // by its header, so it reads alike in a block of either order
        bool fromTIFF = true;      // offsets count from the TIFF header (else from `base`)
        std::int64_t base = 0;     // where offset 0 lies in the block
    };
    bool tryLayout(const ByteReader& block, const Layout& layout);

    std::string maker_;
    std::string table_;  // whose sub-directories and previews it has ("Olympus", "Nikon", ...)
    std::uint64_t start_ = 0, size_ = 0, regionStart_ = 0, regionEnd_ = 0, readStart_ = 0, readEnd_ = 0;
    bool blockBigEndian_ = false;
    bool structured_ = false;
    bool ofDirectories_ = false;  // its layout is one of directories, read or not
    bool anyOrder_ = false;       // a blob of no offsets that reads alike in either order
    bool valuesOutside_ = false;  // its directories read, but values lie outside the block
    Layout layout_;
    std::optional<std::uint64_t> footerAt_;
    std::vector<Pointer> previewsOutside_;  // a Canon footer's place in the block
};

}  // namespace vx
