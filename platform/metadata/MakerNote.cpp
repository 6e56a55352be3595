#include "platform/metadata/MakerNote.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/MakerNoteLayout.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

namespace vx {

namespace {

using namespace std::string_view_literals;
using Directory = TIFFDirectories::Directory;
using Entry = TIFFDirectories::Entry;

// How deep a note's sub-directories are followed, how many a note may have,
// how many entries its first holds, and how far past its end its values may lie.
constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxDirectories = 64;
constexpr std::size_t kMaxEntries = 1000;
constexpr std::uint64_t kMaxReach = std::uint64_t(1) << 20;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The maker as exiftool names the group of a note's tags, from the block's
// Make; the first word of Make, as a name is written, for a maker it has no
// layout for ("NOKIA" gives "Nokia").
std::string makerOfMake(const std::string& make) {
    const std::string m = upper(make);
    struct Name {
        std::string_view prefix;
        const char* maker;
    };
    static constexpr Name kNames[] = {
        {"CANON", "Canon"},
        {"NIKON", "Nikon"},
        {"OLYMPUS", "Olympus"},
        {"OM DIGITAL", "Olympus"},
        {"EASTMAN KODAK", "Kodak"},
        {"KODAK", "Kodak"},
        {"GENERAL IMAGING", "GE"},
        {"GEDSC", "GE"},
        {"HEWLETT-PACKARD", "HP"},
        {"KONICA MINOLTA", "Minolta"},
        {"MINOLTA", "Minolta"},
        {"PENTAX RICOH", "Ricoh"},
        {"RICOH", "Ricoh"},
        {"CASIO", "Casio"},
        {"SANYO", "Sanyo"},
        {"PANASONIC", "Panasonic"},
        {"PENTAX", "Pentax"},
        {"ASAHI", "Pentax"},
        {"SIGMA", "Sigma"},
        {"FOVEON", "Sigma"},
        {"SONY", "Sony"},
        {"FUJIFILM", "FujiFilm"},
        {"FUJI PHOTO", "FujiFilm"},
        {"JVC", "JVC"},
        {"VICTOR", "JVC"},
        {"MOTOROLA", "Motorola"},
        {"SAMSUNG", "Samsung"},
        {"LEICA", "Leica"},
        {"APPLE", "Apple"},
        {"KYOCERA", "Kyocera"},
        {"DJI", "DJI"},
        {"FLIR", "FLIR"},
        {"NINTENDO", "Nintendo"},
        {"HASSELBLAD", "Hasselblad"},
        {"RECONYX", "Reconyx"},
    };
    for (const Name& n : kNames)
        if (m.starts_with(n.prefix)) return n.maker;
    if (m.find("KODAK") != std::string::npos) return "Kodak";
    std::string word;
    for (char c : make) {
        if (c == ' ' || c == ',' || c == '\0') {
            if (!word.empty()) break;
            continue;
        }
        word += word.empty() ? char(std::toupper(static_cast<unsigned char>(c)))
                             : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return word.empty() ? "unknown" : word;
}

// A note's layout as its row of the makers' table gives it.
struct Recognised {
    enum class Kind { Directories, Blob, Unknown } kind = Kind::Unknown;
    std::string maker;
    std::string table;      // whose sub-directories and previews it has
    std::uint64_t ifd = 0;  // where its directory is, from the note's start
    bool scan = false;      // looked for in its first 32 bytes (exiftool's LocateIFD)
    int orderAt = -1;       // "II" or "MM" here names its order
    int fixedOrder = -1;    // 0 little-endian, 1 big-endian, whatever the block's
    using Base = MakerNoteLayout::Base;
    Base base = Base::TIFF;
    std::int64_t baseFromNote = 0;  // for Base::Note: offset 0 lies this far into the note
    bool anyOrder = false;          // a blob that reads alike in a block of either order
};

Recognised recognise(const ByteReader& note, const std::string& make) {
    Recognised r;
    r.maker = makerOfMake(make);
    r.table = r.maker;
    const std::string m = upper(make);
    const MakerNoteLayout::Seen seen{note, make, m};
    for (const MakerNoteLayout::Header& h : MakerNoteLayout::headers()) {
        if (!h.matches(seen)) continue;
        if (h.maker) r.maker = r.table = h.maker;
        if (h.table) r.table = h.table;
        r.kind = h.blob ? Recognised::Kind::Blob : Recognised::Kind::Directories;
        r.anyOrder = h.anyOrder;
        r.ifd = h.ifdOf ? h.ifdOf(note) : h.ifd;
        r.scan = h.scan;
        r.orderAt = h.orderAt;
        r.fixedOrder = h.fixedOrder;
        r.base = h.base;
        r.baseFromNote = h.baseFromNote;
        return r;
    }
    // A maker the table has no row for: a directory at the start, if it is one.
    return r;
}

// The order a directory that names none is in, as exiftool tells it: by its
// entry count, which is small (its high byte, read in the other order, is the
// larger).
bool orderOfCount(const ByteReader& block, std::uint64_t at, bool current) {
    const auto n = block.inOrder(current).u16(at);
    if (n && (*n & 0xff00) && (*n >> 8) > (*n & 0xff)) return !current;
    return current;
}

// exiftool's search for a note's directory in its first 32 bytes: a TIFF
// header, or an entry count of 1 to 255 (in either order) whose entries have
// known types and counts. Gives where it is (from the note's start), its
// order and, for a TIFF header, where offset 0 lies from the note's start.
struct Located {
    std::uint64_t ifd;
    bool bigEndian;
    std::optional<std::int64_t> base;
};
std::optional<Located> locateIFD(const ByteReader& note, bool blockBigEndian) {
    bool order = blockBigEndian;
    const std::uint64_t size = note.size();
    for (std::uint64_t off = 0; off <= 32 && off + 14 <= size; off += 2) {
        if ((note.startsWith("II", off) || note.startsWith("MM", off)) &&
            note.inOrder(note.startsWith("MM", off)).u16(off + 2) == 0x2a) {
            const bool big = note.startsWith("MM", off);
            const std::uint64_t ptr = note.inOrder(big).u32(off + 4).value_or(0);
            if (ptr >= 8 && ptr + off + 14 <= size) return Located{off + ptr, big, std::int64_t(off)};
        }
        auto num = note.inOrder(order).u16(off).value_or(0);
        if (!num) continue;
        bool big = order;
        if (!(num & 0xff)) {
            order = !order;  // exiftool keeps the order it turned to for the rest of its search
            big = order;
            num >>= 8;
        } else if (num & 0xff00) {
            continue;
        }
        const std::int64_t fromEnd = std::int64_t(size) - std::int64_t(off + 2 + 12 * std::uint64_t(num));
        if (fromEnd < 4 && fromEnd != 2 && fromEnd != 0) continue;
        const ByteReader in = note.inOrder(big);
        bool valid = true;
        for (std::uint64_t i = 0; i < num && valid; ++i) {
            const std::uint64_t entry = off + 2 + 12 * i;
            const auto format = in.u16(entry + 2).value_or(0);
            const auto count = in.u32(entry + 4).value_or(0);
            if (format == 0 && count == 0 && i != 0) continue;
            if (format < 1 || format > 13 || (count & 0xff000000u)) valid = false;
            if (valid && num == 1) {
                const std::uint64_t bytes = std::uint64_t(count) * TIFFDirectories::typeSize(format);
                if (bytes > 4 && (bytes > size || in.u32(entry + 8).value_or(0) > 0x10000)) valid = false;
            }
        }
        if (valid) return Located{off, big, std::nullopt};
    }
    return std::nullopt;
}

bool looksLikeDirectory(const ByteReader& block, std::uint64_t at, std::uint64_t size, bool bigEndian) {
    const auto n = block.inOrder(bigEndian).u16(at);
    return n && *n > 0 && *n <= kMaxEntries && 2 + 12 * std::uint64_t(*n) <= size;
}

// What a note's directories reach: each directory in its order, the spans of
// their values and previews, and every field that holds an offset.
struct Reach {
    struct Walked {
        Directory directory;
        bool bigEndian;
    };
    std::vector<Walked> directories;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // [from, to)
    struct Offset {
        std::uint64_t at;
        bool bigEndian;
    };
    std::vector<Offset> offsets;
    bool outside = false;  // a value lies outside the block
    // Previews that lie outside the block: where their offset and length are.
    std::vector<MakerNote::Pointer> previewsOutside;
};

// Every directory of the note from its first, each once; none when one of
// them does not lie inside the block.
std::optional<Reach> reachOf(const ByteReader& block, std::uint64_t ifd, bool bigEndian, std::int64_t base,
                             const std::string& table) {
    Reach reach;
    std::set<std::uint64_t> seen, offsetFields;
    struct Pending {
        std::uint64_t at;
        bool bigEndian;
        int depth;
    };
    std::vector<Pending> pending = {{ifd, bigEndian, 0}};
    const MakerNoteLayout& layout = MakerNoteLayout::of(table);
    auto at = [&](std::uint64_t offset) { return std::uint64_t(base + std::int64_t(offset)); };
    auto offsetIn = [&](std::uint64_t field, bool big) {
        if (offsetFields.insert(field).second) reach.offsets.push_back({field, big});
    };
    // A preview at `start` of `length` bytes whose offset is at `field`.
    auto preview = [&](std::uint64_t start, std::uint64_t length, std::uint64_t field, std::uint64_t lengthField,
                       std::uint8_t lengthBytes, bool big) {
        if (length == 0 || start == 0) return;
        if (base + std::int64_t(start) < 0 || !block.contains(at(start), length)) {
            reach.previewsOutside.push_back({field, lengthField, lengthBytes, big, length});
            return;
        }
        reach.spans.push_back({at(start), at(start) + length});
        offsetIn(field, big);
    };
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (!seen.insert(p.at).second) continue;
        if (reach.directories.size() >= kMaxDirectories) return std::nullopt;
        const ByteReader in = block.inOrder(p.bigEndian);
        auto d = TIFFDirectories::directoryAt(in, p.at, false);
        if (!d || d->truncated || d->entries.empty() || d->entries.size() > kMaxEntries) return std::nullopt;
        reach.spans.push_back({d->at, d->at + d->size});
        for (const Entry& e : d->entries) {
            // A type nobody reads, or a count no bytes could hold: carried as it is.
            if (TIFFDirectories::typeSize(e.type) == 0 || (e.valueSize == 0 && e.count != 0)) continue;
            const std::uint64_t valueAt = e.inlineValue ? e.valueAt : at(e.valueAt);
            if (!e.inlineValue) {
                if (base + std::int64_t(e.valueAt) < 0 || !block.contains(valueAt, e.valueSize)) {
                    reach.outside = true;
                    continue;
                }
                reach.spans.push_back({valueAt, valueAt + e.valueSize});
                offsetIn(e.offsetFieldAt, p.bigEndian);
            }
            if (p.depth >= kMaxDepth) continue;
            const MakerNoteLayout::SubDirectory* sub = layout.subDirectory(e.tag);
            auto orderAt = [&](std::uint64_t where) {
                if (sub && !sub->countOrder) return sub->bigEndian;
                return orderOfCount(block, where, p.bigEndian);
            };
            const bool pointer = e.count == 1 && (e.type == 13 || (e.type == 4 && sub));
            if (pointer) {
                const auto target = e.number(in);
                if (!target) return std::nullopt;
                const std::int64_t subAt = base + std::int64_t(*target) + std::int64_t(sub ? sub->skip : 0);
                if (subAt < 8 || !block.contains(std::uint64_t(subAt), 2)) return std::nullopt;
                offsetIn(e.offsetFieldAt, p.bigEndian);
                // A header before the directory goes with it.
                if (sub && sub->skip) reach.spans.push_back({std::uint64_t(subAt) - sub->skip, std::uint64_t(subAt)});
                pending.push_back({std::uint64_t(subAt), orderAt(std::uint64_t(subAt)), p.depth + 1});
            } else if (e.type == 7 && !e.inlineValue && sub && e.valueSize > sub->skip) {
                // A block that is a directory itself, after its header; its
                // offsets count as the note's do.
                const std::uint64_t dirAt = valueAt + sub->skip;
                const bool order = orderAt(dirAt);
                if (looksLikeDirectory(block, dirAt, e.valueSize - sub->skip, order))
                    pending.push_back({dirAt, order, p.depth + 1});
            }
        }
        for (const MakerNoteLayout::Preview& t : layout.previews) {
            if (t.inArray) {
                const Entry* info = d->find(t.start);
                if (!info || info->type != 4 || info->count <= std::max(t.startItem, t.lengthItem) || info->inlineValue)
                    continue;
                const std::uint64_t v = at(info->valueAt);
                const auto length = in.u32(v + 4 * t.lengthItem), start = in.u32(v + 4 * t.startItem);
                if (length && start)
                    preview(*start, *length, v + 4 * t.startItem, v + 4 * t.lengthItem, 4, p.bigEndian);
                continue;
            }
            const Entry* s = d->find(t.start);
            const Entry* l = d->find(t.length);
            if (!s || !l || s->type != 4 || s->count != 1 || !l->inlineValue) continue;
            const auto start = s->number(in), length = l->number(in);
            if (start && length && (l->type == 3 || l->type == 4))
                preview(*start, *length, s->offsetFieldAt, l->valueAt, l->type == 3 ? 2 : 4, p.bigEndian);
        }
        reach.directories.push_back({std::move(*d), p.bigEndian});
    }
    return reach;
}

}  // namespace

MakerNote MakerNote::in(const ByteReader& block, std::uint64_t at, std::uint64_t size, const std::string& make) {
    MakerNote note;
    note.start_ = at;
    note.size_ = size;
    note.regionStart_ = note.readStart_ = at;
    note.regionEnd_ = note.readEnd_ = at + size;
    note.blockBigEndian_ = block.bigEndian();
    note.maker_ = makerOfMake(make);
    const auto bytes = block.sub(at, size);
    if (!bytes) return note;
    const Recognised r = recognise(*bytes, make);
    note.maker_ = r.maker;
    note.table_ = r.table;
    if (r.kind == Recognised::Kind::Blob) {
        note.anyOrder_ = r.anyOrder;
        return note;
    }
    const bool be = block.bigEndian();
    const auto s = std::int64_t(at);
    std::vector<Layout> tried;
    if (r.kind == Recognised::Kind::Unknown) {
        // A note of no layout exiftool knows may be a blob of its own, which
        // moves as it is; a directory at its start moves with its offsets.
        if (size >= 2 && bytes->u16(0).value_or(0) != 0) {
            const bool order = orderOfCount(block, at, be);
            tried.push_back({at, order, false, true, 0});
            tried.push_back({at, order, false, false, s});
        }
        for (const Layout& l : tried)
            if (note.tryLayout(block, l)) break;
        return note;
    }
    note.ofDirectories_ = true;
    if (r.baseFromNote < 0) return note;  // offsets that count from the file, not the block
    std::uint64_t ifd = r.ifd;
    std::optional<bool> order;
    std::int64_t noteBase = s + r.baseFromNote;
    auto base = r.base;
    if (r.orderAt >= 0) {
        if (bytes->startsWith("II", std::uint64_t(r.orderAt))) order = false;
        if (bytes->startsWith("MM", std::uint64_t(r.orderAt))) order = true;
        if (!order) return note;
    }
    if (r.fixedOrder >= 0) order = r.fixedOrder == 1;
    if (r.scan) {
        const auto found = locateIFD(*bytes, be);
        if (!found) return note;
        ifd = found->ifd;
        order = found->bigEndian;
        if (found->base) {
            noteBase = s + *found->base;
            base = Recognised::Base::Note;
        }
    }
    if (ifd >= size) return note;
    const bool big = order ? *order : orderOfCount(block, at + ifd, be);
    const bool named = r.orderAt >= 0 || r.fixedOrder >= 0 || (r.scan && base == Recognised::Base::Note);
    if (MakerNoteLayout::of(r.table).footer && note.maker_ == "Canon" && size > 8) {
        // A footer in the note's order records where the note stood when its
        // offsets were written; exiftool takes it unless the values end right
        // at it as they stand (a program that fixed the offsets but not it).
        const auto footer = bytes->sub(size - 8, 8);
        if (footer && footer->startsWith(big ? "MM\0*"sv : "II*\0"sv)) {
            note.footerAt_ = at + size - 8;
            const std::int64_t fix = s - std::int64_t(*footer->inOrder(big).u32(4));
            bool ignored = fix == 0;
            if (!ignored)
                if (const auto plain = reachOf(block, at + ifd, big, 0, r.table)) {
                    std::uint64_t maxPt = 0;
                    for (const Entry& e : plain->directories.front().directory.entries)
                        if (!e.inlineValue && e.valueSize) maxPt = std::max(maxPt, e.valueAt + e.valueSize);
                    const std::int64_t endDiff = s + std::int64_t(size) - std::int64_t(maxPt) - 8;
                    ignored = maxPt != 0 && (endDiff == 0 || endDiff == 1);
                }
            if (!ignored) tried.push_back({at + ifd, big, named, true, fix});
        }
    }
    if (base == Recognised::Base::Note) {
        tried.push_back({at + ifd, big, named, false, noteBase});
    } else {
        tried.push_back({at + ifd, big, named, true, 0});
        if (base == Recognised::Base::TIFFOrNote) tried.push_back({at + ifd, big, named, false, s});
    }
    for (const Layout& l : tried)
        if (note.tryLayout(block, l)) break;
    return note;
}

bool MakerNote::tryLayout(const ByteReader& block, const Layout& layout) {
    const auto found = reachOf(block, layout.ifd, layout.bigEndian, layout.base, table_);
    if (!found) return false;
    std::uint64_t lo = start_, hi = start_ + size_;
    for (const auto& [from, to] : found->spans) {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
    }
    // A note whose values lie all over the file is no note this can carry.
    const bool near = lo >= 8 && hi - lo <= size_ + kMaxReach;
    if (found->outside) {
        // It cannot move, but where it stands readers take what lies inside.
        if (!valuesOutside_ && near) readStart_ = lo, readEnd_ = hi;
        valuesOutside_ = true;
        return false;
    }
    if (!near) return false;
    valuesOutside_ = false;
    readStart_ = lo, readEnd_ = hi;
    previewsOutside_ = found->previewsOutside;
    layout_ = layout;
    structured_ = true;
    regionStart_ = lo;
    regionEnd_ = hi;
    return true;
}

bool MakerNote::canMove(bool bigEndian) const { return whyNot(bigEndian).empty(); }

std::string MakerNote::whyNot(bool bigEndian) const {
    auto order = [](bool big) { return big ? "big-endian" : "little-endian"; };
    if (ofDirectories_ && !structured_)
        return valuesOutside_ ? "its values lie outside the EXIF block, so they cannot be moved"
                              : "its directories cannot be read, so its values cannot be moved";
    if (!structured_) {
        // A blob: what it holds reads in an order of its own, or in the block's.
        if (anyOrder_ || bigEndian == blockBigEndian_) return {};
        return std::string("its maker's layout is not known, and it cannot go from a ") + order(blockBigEndian_) +
               " block into a " + order(bigEndian) + " one";
    }
    // Nothing is turned: it goes where it reads in its own order as it did.
    if (layout_.orderNamed || bigEndian == layout_.bigEndian || bigEndian == blockBigEndian_) return {};
    return std::string("it is written in ") + order(layout_.bigEndian) + " order and the file in " + order(bigEndian) +
           ", and its values are not turned";
}

Bytes MakerNote::placedAt(const ByteReader& block, std::uint64_t newRegionStart, bool bigEndian) const {
    const auto region = block.sub(regionStart_, regionEnd_ - regionStart_);
    if (!region || !canMove(bigEndian)) return {};
    Bytes out = region->copy();
    if (!structured_) return out;
    const auto found = reachOf(block, layout_.ifd, layout_.bigEndian, layout_.base, table_);
    if (!found) return {};
    const std::int64_t delta = std::int64_t(newRegionStart) - std::int64_t(regionStart_);
    auto local = [&](std::uint64_t at) { return at - regionStart_; };
    auto moved = [&](std::uint64_t at, bool big) -> bool {
        const std::int64_t now = std::int64_t(*block.inOrder(big).u32(at)) + delta;
        if (now < 0 || now > std::int64_t(UINT32_MAX)) return false;
        ByteWriter(out, big).patch32(local(at), std::uint32_t(now));
        return true;
    };
    // Offsets that count from the TIFF header move with the region; those
    // that count from the note (or a header of its own) do not change.
    if (layout_.fromTIFF)
        for (const Reach::Offset& o : found->offsets)
            if (!moved(o.at, o.bigEndian)) return {};
    if (footerAt_ && !moved(*footerAt_ + 4, layout_.bigEndian)) return {};
    // A preview it cannot take along is pointed at nothing.
    for (const Pointer& p : previewsOutside_) {
        if (p.offsetAt < regionStart_ || p.offsetAt + 4 > regionEnd_ || p.lengthAt < regionStart_ ||
            p.lengthAt + p.lengthBytes > regionEnd_)
            continue;
        ByteWriter w(out, p.bigEndian);
        w.patch32(local(p.offsetAt), 0);
        if (p.lengthBytes == 2)
            w.patch16(local(p.lengthAt), 0);
        else
            w.patch32(local(p.lengthAt), 0);
    }
    return out;
}

std::optional<MakerNote::Kept> MakerNote::inDNGPrivateData(const ByteReader& privateData) {
    const ByteReader in = privateData.inOrder(true);
    if (!in.startsWith(std::string_view("Adobe\0MakN", 10))) return std::nullopt;
    const auto count = in.u32(10);
    if (!count || *count < 6) return std::nullopt;
    const auto record = in.sub(14, *count);
    if (!record || !(record->startsWith("II") || record->startsWith("MM"))) return std::nullopt;
    const bool big = record->startsWith("MM");
    const auto bytes = record->sub(6, *count - 6);
    if (!bytes || bytes->empty()) return std::nullopt;
    return Kept{bytes->inOrder(big), big, *in.u32(16)};
}

Bytes MakerNote::fromDNG(const Kept& kept, const std::string& make, std::uint64_t at, bool bigEndian, std::string* why,
                         std::string* maker) {
    if (maker) *maker = makerOfMake(make);
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return Bytes();
    };
    // The note where it stood, behind a TIFF header of its order: read there
    // as the camera's file read it, then placed anew as a moved note is.
    const std::uint64_t size = kept.bytes.size();
    if (kept.originalAt < 8 || kept.originalAt > kMaxReach * 16 || size > UINT32_MAX)
        return fail("where it stood in the camera's file cannot be a place in a block");
    Bytes stood(std::size_t(kept.originalAt), 0);
    const char* header = kept.bigEndian ? "MM\0*" : "II*\0";
    std::copy(header, header + 4, stood.begin());
    stood.insert(stood.end(), kept.bytes.data(), kept.bytes.data() + size);
    const ByteReader block(stood, kept.bigEndian);
    const MakerNote note = in(block, kept.originalAt, size, make);
    if (maker) *maker = note.maker();
    if (note.regionStart() < kept.originalAt || note.regionEnd() > kept.originalAt + size)
        return fail("its values lie outside it, where the camera's file had them");
    if (!note.canMove(bigEndian)) return fail(note.whyNot(bigEndian));
    Bytes placed = note.placedAt(block, at, bigEndian);
    if (placed.size() != size) return fail("its offsets cannot be counted from its new place");
    return placed;
}

}  // namespace vx
