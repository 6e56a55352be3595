/*
 * Finds, checks, moves and replaces the maker's note of an EXIF block directly in its bytes, and
 * has exiv2 encode tags into such a block. findMakerNote goes from the TIFF header through the
 * first directory to the EXIF directory's entry; Note picks a layout by the note's header, proves
 * it with valid and shifts offsets with move, which relies on that proof for its bounds. A writer
 * has to call standInForMakerNote before ofTags, because withMakerNote fills only an entry that is
 * already there. Failure shows as an empty result, and nothing is kept between calls.
 */
#include "platform/metadata/ExifLayout.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace vx {

namespace {

constexpr std::uint16_t kExifPointer = 0x8769, kMakerNoteTag = 0x927C, kIFDType = 13;
// How deep a note's sub-directories are followed, and how many entries one holds.
constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxEntries = 1000;

std::uint16_t get16(const std::uint8_t* p, bool be) {
    return be ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}
std::uint32_t get32(const std::uint8_t* p, bool be) {
    return be ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
              : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
void put16(std::uint8_t* p, std::uint16_t v, bool be) {
    p[be ? 0 : 1] = std::uint8_t(v >> 8), p[be ? 1 : 0] = std::uint8_t(v);
}
void put32(std::uint8_t* p, std::uint32_t v, bool be) {
    for (int i = 0; i < 4; ++i) p[be ? i : 3 - i] = std::uint8_t(v >> (24 - 8 * i));
}

// Gives 0 for a type not listed here; valid refuses such an entry, and in makerNoteOf the note's
// size comes to 0, which is refused too.
std::size_t typeBytes(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11:
    case 13: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
    }
}

// Where a note's directory is and what its offsets count from: the note's own
// start (or a header inside it), or the TIFF header of the block around it.
struct NoteLayout {
    std::size_t ifd = 0;
    bool bigEndian = false;
    bool fromTIFFHeader = false;
    std::size_t base = 0;
    bool orderNamed = false;  // by the note's header, else it is the block's  // in the note, where offset 0 is when
                              // they count from the note
};

class Note {
public:
    Note(const Bytes& bytes, std::uint32_t offset) : b_(bytes), offset_(offset) {}

    // Where the value an offset names lies in the note, if it lies there whole.
    std::optional<std::size_t> target(const NoteLayout& l, std::uint32_t value, std::size_t bytes) const {
        // Signed and 64 bits wide, so an offset that points before the note turns negative instead
        // of wrapping. With the note at 1000, a value of 1200 counted from the TIFF header is byte
        // 200 of the note.
        std::int64_t at = l.fromTIFFHeader ? std::int64_t(value) - std::int64_t(offset_) : std::int64_t(l.base) + value;
        if (at < 0 || std::uint64_t(at) > b_.size() || bytes > b_.size() - std::size_t(at)) return std::nullopt;
        return std::size_t(at);
    }

    bool valid(const NoteLayout& l, std::size_t at, int depth, std::set<std::size_t>& seen) const {
        // A directory met twice is refused, which ends pointer loops; depth counts from 0, so five
        // levels pass.
        if (depth > kMaxDepth || !seen.insert(at).second) return false;
        if (at + 2 > b_.size()) return false;
        const std::size_t count = get16(b_.data() + at, l.bigEndian);
        if (count == 0 || count > kMaxEntries || at + 2 + 12 * count > b_.size()) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = b_.data() + at + 2 + 12 * i;
            const std::uint16_t type = get16(e + 2, l.bigEndian);
            // In 64 bits, since a count near 4 billion times 8 overflows 32.
            const std::uint64_t bytes = std::uint64_t(typeBytes(type)) * get32(e + 4, l.bigEndian);
            if (typeBytes(type) == 0 || bytes > b_.size()) return false;
            const std::uint32_t value = get32(e + 8, l.bigEndian);
            if (bytes > 4 && !target(l, value, std::size_t(bytes))) return false;
            // A single IFD value fits in the entry, so its four bytes are the sub-directory's
            // offset.
            if (type == kIFDType && bytes == 4) {
                const auto sub = target(l, value, 2);
                if (!sub || !valid(l, *sub, depth + 1, seen)) return false;
            }
        }
        return true;
    }

    // The offsets moved by `delta`, into `out` (a copy of the note).
    void move(const NoteLayout& l, std::size_t at, std::int64_t delta, Bytes& out, int depth,
              std::set<std::size_t>& seen) const {
        // Needs a layout that valid has passed, hence no bounds checks here. Directories are read
        // from b_ and only out is written, so sub-directories are found by their old offsets.
        if (depth > kMaxDepth || !seen.insert(at).second) return;
        const std::size_t count = get16(b_.data() + at, l.bigEndian);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = at + 2 + 12 * i;
            const std::uint16_t type = get16(b_.data() + e + 2, l.bigEndian);
            const std::uint64_t bytes = std::uint64_t(typeBytes(type)) * get32(b_.data() + e + 4, l.bigEndian);
            const std::uint32_t value = get32(b_.data() + e + 8, l.bigEndian);
            // For a note moved from 1000 to 5000, delta is 4000 and 1200 becomes 5200. An IFD
            // value is an offset even when it fits in the entry.
            if (bytes > 4 || type == kIFDType) put32(out.data() + e + 8, std::uint32_t(value + delta), l.bigEndian);
            if (type == kIFDType && bytes == 4)
                if (const auto sub = target(l, value, 2)) move(l, *sub, delta, out, depth + 1, seen);
        }
    }

    // The first layout the note's header allows whose directory holds together.
    std::optional<NoteLayout> layout(bool tiffBigEndian) const {
        auto starts = [&](std::string_view text) {
            return b_.size() >= text.size() && std::memcmp(b_.data(), text.data(), text.size()) == 0;
        };
        auto orderAt = [&](std::size_t at, bool& be) {
            if (at + 2 > b_.size()) return false;
            if (b_[at] == 'I' && b_[at + 1] == 'I') return be = false, true;
            if (b_[at] == 'M' && b_[at + 1] == 'M') return be = true, true;
            return false;
        };
        std::vector<NoteLayout> tried;
        bool be = tiffBigEndian;
        bool named = true;  // the notes below this chain's fifth branch do not name their order
        auto fromNote = [&](std::size_t ifd, bool order, std::size_t base = 0) {
            tried.push_back({ifd, order, false, base, named});
        };
        auto fromTIFF = [&](std::size_t ifd, bool order) { tried.push_back({ifd, order, true, 0, named}); };
        using namespace std::string_view_literals;
        if (starts("OLYMPUS\0"sv) && orderAt(8, be)) {
            fromNote(12, be);
        } else if (starts("OM SYSTEM\0\0\0"sv) && orderAt(12, be)) {
            fromNote(16, be);
        } else if (starts("Nikon\0\x02"sv) && orderAt(10, be) && b_.size() >= 18) {
            // The note has a TIFF header of its own at 10, whose bytes 14 to 17 give the
            // directory's offset from there: 8 puts it at 18.
            fromNote(10 + get32(b_.data() + 14, be), be, 10);
        } else if (starts("FUJIFILM"sv) && b_.size() >= 12) {
            // Read as little-endian whatever the block's order is, and it counts as naming its
            // order, so it may go into a block of either.
            fromNote(get32(b_.data() + 8, false), false);
        } else if (starts("PENTAX \0"sv) && orderAt(8, be)) {
            fromNote(10, be);
        } else if (starts("Apple iOS\0"sv) && orderAt(12, be)) {
            fromNote(14, be);
        } else if (starts("AOC\0"sv) && orderAt(4, be)) {
            fromTIFF(6, be), fromNote(6, be);
        } else if (named = false; starts("OLYMP\0"sv) || starts("EPSON\0"sv) || starts("MINOL"sv) ||
                                  starts("CAMER\0"sv) || starts("AGFA \0"sv) || starts("Nikon\0\x01"sv)) {
            // named became false in the condition above and stays so for the branches below, as
            // that condition runs only once the earlier ones have failed. Both byte orders are
            // tried, the block's first.
            fromTIFF(8, be), fromTIFF(8, !be);
        } else if (starts("Panasonic\0"sv) || starts("SONY DSC \0"sv) || starts("SONY CAM \0"sv)) {
            fromTIFF(12, be), fromTIFF(12, !be);
        } else if (starts("QVC\0"sv)) {
            fromTIFF(6, be), fromTIFF(6, !be);
        } else if (starts("SIGMA\0"sv) || starts("FOVEON\0"sv)) {
            fromTIFF(10, be), fromTIFF(10, !be);
        } else {
            // A directory at the start (Canon and many others), offsets most often from the TIFF header.
            fromTIFF(0, be), fromNote(0, be), fromTIFF(0, !be), fromNote(0, !be);
        }
        // The order matters: a directory whose values all fit in their entries can pass under
        // several layouts, and the first is taken. Each try needs a fresh seen, or directories of
        // a failed try would count as already met.
        for (const NoteLayout& l : tried) {
            std::set<std::size_t> seen;
            if (valid(l, l.ifd, 0, seen)) return l;
        }
        return std::nullopt;
    }

    // The note as it reads at `newOffset` in a block of the byte order given;
    // empty when it cannot be moved there.
    Bytes movedTo(std::uint32_t newOffset, bool tiffBigEndian) const {
        const auto l = layout(tiffBigEndian);
        // A note that does not name its order is read in the block's, so one found to be in the
        // other order would be misread there.
        if (!l || (!l->orderNamed && l->bigEndian != tiffBigEndian)) return {};
        Bytes out = b_;
        // Offsets that count from the note itself hold wherever it stands, so only the others are
        // shifted.
        if (l->fromTIFFHeader && newOffset != offset_) {
            std::set<std::size_t> seen;
            move(*l, l->ifd, std::int64_t(newOffset) - std::int64_t(offset_), out, 0, seen);
        }
        return out;
    }

private:
    // Not a copy: the bytes given to the constructor have to outlive the Note.
    const Bytes& b_;
    std::uint32_t offset_;
};

// Where the TIFF block's EXIF directory has its MakerNote entry (or none).
struct Found {
    bool bigEndian = false;
    // entry is set only along with exif, which withMakerNote counts on when it reads *f.exif.
    std::optional<std::size_t> exif, entry;
};

Found findMakerNote(const std::uint8_t* t, std::size_t size) {
    Found f;
    if (!t || size < 8) return f;
    if (std::memcmp(t, "II*\0", 4) == 0)
        f.bigEndian = false;
    else if (std::memcmp(t, "MM\0*", 4) == 0)
        f.bigEndian = true;
    else
        return f;
    auto entryOf = [&](std::size_t ifd, std::uint16_t tag) -> std::optional<std::size_t> {
        if (ifd + 2 > size) return std::nullopt;
        const std::size_t count = get16(t + ifd, f.bigEndian);
        // A directory cut off by the block's end is searched as far as its whole entries go.
        for (std::size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= size; ++i)
            if (get16(t + ifd + 2 + 12 * i, f.bigEndian) == tag) return ifd + 2 + 12 * i;
        return std::nullopt;
    };
    const auto pointer = entryOf(get32(t + 4, f.bigEndian), kExifPointer);
    if (!pointer) return f;
    f.exif = get32(t + *pointer + 8, f.bigEndian);
    f.entry = entryOf(*f.exif, kMakerNoteTag);
    return f;
}

}  // namespace

Bytes ExifLayout::ofTags(const Exiv2::ExifData& exif, bool bigEndian) {
    if (exif.empty()) return {};
    try {
        Exiv2::MemIo io;
        Exiv2::TiffParser::encode(io, nullptr, 0, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, exif,
                                  Exiv2::IptcData(), Exiv2::XmpData());
        if (io.size() <= 0 || io.open() != 0) return {};
        Bytes block(std::size_t(io.size()));
        const long read = io.read(block.data(), long(block.size()));
        io.close();
        return read == long(block.size()) ? block : Bytes();
    } catch (const std::exception&) {
        // Tags the encoder cannot lay out give no block.
        return {};
    }
}

ExifLayout::MakerNote ExifLayout::makerNoteOf(const std::uint8_t* tiff, std::size_t size) {
    const Found f = findMakerNote(tiff, size);
    if (!f.entry) return {};
    const std::uint8_t* e = tiff + *f.entry;
    const std::uint64_t bytes = std::uint64_t(typeBytes(get16(e + 2, f.bigEndian))) * get32(e + 4, f.bigEndian);
    const std::uint32_t offset = get32(e + 8, f.bigEndian);
    // Up to four bytes would stand in the entry itself, too few for a directory. offset is
    // compared first so that size - offset cannot wrap.
    if (bytes <= 4 || offset > size || bytes > size - offset) return {};
    MakerNote note{Bytes(tiff + offset, tiff + offset + std::size_t(bytes)), offset};
    // Moving the note to where it already stands changes no byte; the result only tells whether a
    // layout was found that fits the block's order.
    if (Note(note.bytes, note.offset).movedTo(offset, f.bigEndian).empty()) return {};
    return note;
}

bool ExifLayout::canMove(const MakerNote& note, bool bigEndian) {
    return !note.bytes.empty() && !Note(note.bytes, note.offset).movedTo(note.offset, bigEndian).empty();
}

void ExifLayout::standInForMakerNote(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        if (group == "MakerNote" || it->key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(group))
            it = exif.erase(it);
        else
            ++it;
    }
    Exiv2::DataValue standIn(Exiv2::undefined);
    const Exiv2::byte zero[4] = {};
    standIn.read(zero, 4);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &standIn);
}

Bytes ExifLayout::withMakerNote(const Bytes& tiff, const MakerNote& note) {
    const Found f = findMakerNote(tiff.data(), tiff.size());
    if (!f.entry) return tiff;
    Bytes out = tiff;
    // Padded before the size is taken as the note's offset: a block of 1001 bytes puts the note at
    // 1002.
    if (out.size() % 2) out.push_back(0);  // values start on a word boundary
    const Bytes moved = note.bytes.empty() || out.size() + note.bytes.size() > 0xFFFFFFFFu
                            ? Bytes()
                            : Note(note.bytes, note.offset).movedTo(std::uint32_t(out.size()), f.bigEndian);
    if (moved.empty()) {
        // No note: the entry goes, the entries behind it move up.
        out.resize(tiff.size());
        const std::size_t ifd = *f.exif, count = get16(out.data() + ifd, f.bigEndian);
        const std::size_t end = ifd + 2 + 12 * count;
        if (end + 4 > out.size()) return tiff;
        // With three entries in a directory at 100, end is 138; removing the second, at 114, moves
        // bytes 126 to 141 down by 12. The pointer then stands at 126, and bytes 130 to 141 are
        // cleared. The directory keeps its space, so offsets to data behind it stay right.
        std::memmove(out.data() + *f.entry, out.data() + *f.entry + 12, end + 4 - *f.entry - 12);
        std::memset(out.data() + end - 8, 0, 12);  // behind the next-directory pointer, which moved with them
        put16(out.data() + ifd, std::uint16_t(count - 1), f.bigEndian);
        return out;
    }
    // Has to be done with before the insert below, which may reallocate out and leave e dangling.
    std::uint8_t* e = out.data() + *f.entry;
    put16(e + 2, 7, f.bigEndian);
    put32(e + 4, std::uint32_t(moved.size()), f.bigEndian);
    // Still the size before the insert, the same offset movedTo was given.
    put32(e + 8, std::uint32_t(out.size()), f.bigEndian);
    out.insert(out.end(), moved.begin(), moved.end());
    return out;
}

}  // namespace vx
