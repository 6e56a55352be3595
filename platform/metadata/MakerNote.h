#pragma once
// A camera maker's note inside an EXIF block, read as exiftool reads it:
// where its directory is, in which byte order, and what its offsets count
// from. A header may name all three (Olympus "OLYMPUS\0II", Nikon's own TIFF
// header, Pentax, Fujifilm, Apple: offsets from the note); most notes count
// from the block's TIFF header, and a Canon note's footer ("II*\0" and an
// offset) records where the note stood when its offsets were written, so a
// note an earlier program moved without fixing them still reads.
//
// Where a block is carried whole its notes need nothing: every byte keeps its
// offset. Where a note must move (a block laid out anew, a TIFF result) it
// goes with everything its directories reach (sub-directories may lie past
// its declared length), as one region; the offsets that count from the TIFF
// header, and a Canon footer, move with it, so the note reads as it did.

#include "platform/Value.h"
#include "platform/metadata/ByteReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx {

class MakerNote {
public:
    // The note whose value lies at [at, at + size) of the block (a TIFF
    // header first; `block` in the block's order). `make` is the block's
    // Make, which tells a Canon footer from the same bytes of another maker.
    static MakerNote in(const ByteReader& block, std::uint64_t at, std::uint64_t size, const std::string& make);

    // Who wrote it, for the lines that say it is left out ("Canon", "Olympus").
    const std::string& maker() const { return maker_; }
    std::uint64_t start() const { return start_; }
    std::uint64_t size() const { return size_; }
    // The bytes that go with it: the note and every directory and value its
    // directories reach, which may lie past its declared end.
    std::uint64_t regionStart() const { return regionStart_; }
    std::uint64_t regionEnd() const { return regionEnd_; }
    // Whether its directories were read (else it moves as opaque bytes).
    bool structured() const { return structured_; }
    // Whether it can go, at another place, into a block of the order (not a
    // note of directories that cannot be read, whose offsets would not move).
    bool canMove(bool bigEndian) const;
    // The region's bytes as they read when its first byte lies at
    // `newRegionStart` of a block (TIFF header at 0) of the order; empty
    // when it cannot go there (canMove).
    Bytes placedAt(const ByteReader& block, std::uint64_t newRegionStart, bool bigEndian) const;

private:
    struct Layout {
        std::uint64_t ifd = 0;  // where its directory is, in the block
        bool bigEndian = false;
        bool orderNamed = false;   // by its header; else it is the block's
        bool fromTIFF = true;      // offsets count from the TIFF header (else from `base`)
        std::int64_t base = 0;     // where offset 0 lies in the block
    };
    bool tryLayout(const ByteReader& block, const Layout& layout);

    std::string maker_;
    std::uint64_t start_ = 0, size_ = 0, regionStart_ = 0, regionEnd_ = 0;
    bool blockBigEndian_ = false;
    bool structured_ = false;
    bool ofDirectories_ = false;  // its layout is one of directories, read or not
    Layout layout_;
    std::optional<std::uint64_t> footerAt_;  // a Canon footer's place in the block
};

}  // namespace vx
