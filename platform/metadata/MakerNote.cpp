#include "platform/metadata/MakerNote.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

namespace vx {

namespace {

using Directory = TIFFDirectories::Directory;
using Entry = TIFFDirectories::Entry;

// How deep a note's sub-directories are followed, how many a note may have,
// how many entries its first holds, and how far past its end its values may lie.
constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxDirectories = 64;
constexpr std::size_t kMaxEntries = 1000;
constexpr std::uint64_t kMaxReach = std::uint64_t(1) << 20;

struct Header {
    std::string_view text;
    const char* maker;
};
// Headers whose maker is not the block's Make (or is, spelled otherwise).
constexpr Header kMakers[] = {
    {"OLYMP", "Olympus"},     {"OM SYSTEM", "Olympus"}, {"Nikon", "Nikon"},    {"FUJIFILM", "Fujifilm"},
    {"PENTAX", "Pentax"},     {"AOC\0", "Pentax"},      {"Apple iOS", "Apple"}, {"Panasonic", "Panasonic"},
    {"SONY", "Sony"},         {"QVC\0", "Casio"},       {"SIGMA", "Sigma"},    {"FOVEON", "Sigma"},
    {"EPSON", "Epson"},       {"MINOL", "Minolta"},     {"AGFA", "Agfa"},      {"SANYO", "Sanyo"},
    {"LEICA", "Leica"},       {"RICOH", "Ricoh"},       {"Ricoh", "Ricoh"},    {"KDK", "Kodak"},
    {"CAMER", "Olympus"},     {"SAMSUNG", "Samsung"},   {"KYOCERA", "Kyocera"},
};

// The first word of the block's Make, as a name is written ("CASIO COMPUTER" gives "Casio").
std::string makerOfMake(const std::string& make) {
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

// Olympus (and its successors') sub-directories, and Nikon's preview, by tag:
// LONG pointers, where other notes give sub-directories the IFD type.
bool isSubDirectoryTag(const std::string& maker, std::uint16_t tag) {
    if (maker == "Olympus")
        return tag == 0x2010 || tag == 0x2020 || tag == 0x2030 || tag == 0x2031 || tag == 0x2040 || tag == 0x2050 ||
               tag == 0x3000 || tag == 0x4000 || tag == 0x5000;
    return maker == "Nikon" && tag == 0x0011;
}

// Every directory of the note from its first, each once; none when one of
// them or a value it points to does not lie inside the block.
std::optional<std::vector<Directory>> directoriesOf(const ByteReader& block, std::uint64_t ifd, bool bigEndian,
                                                    std::int64_t base, const std::string& maker) {
    const ByteReader in = block.inOrder(bigEndian);
    std::vector<Directory> out;
    std::set<std::uint64_t> seen;
    std::vector<std::pair<std::uint64_t, int>> pending = {{ifd, 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (!seen.insert(at).second) continue;
        if (out.size() >= kMaxDirectories) return std::nullopt;
        auto d = TIFFDirectories::directoryAt(in, at, false);
        if (!d || d->truncated || d->entries.empty() || d->entries.size() > kMaxEntries) return std::nullopt;
        for (const Entry& e : d->entries) {
            if (TIFFDirectories::typeSize(e.type) == 0) continue;  // read by nobody; carried as it is
            if (e.valueSize == 0 && e.count != 0) return std::nullopt;
            if (!e.inlineValue && !block.contains(std::uint64_t(base + std::int64_t(e.valueAt)), e.valueSize))
                return std::nullopt;
            const bool pointer = e.count == 1 && (e.type == 13 || (e.type == 4 && isSubDirectoryTag(maker, e.tag)));
            if (pointer && depth < kMaxDepth) {
                const auto sub = e.number(in);
                if (!sub) return std::nullopt;
                const std::int64_t subAt = base + std::int64_t(*sub);
                if (subAt < 8 || !block.contains(std::uint64_t(subAt), 2)) return std::nullopt;
                pending.push_back({std::uint64_t(subAt), depth + 1});
            }
        }
        out.push_back(std::move(*d));
    }
    return out;
}

}  // namespace

MakerNote MakerNote::in(const ByteReader& block, std::uint64_t at, std::uint64_t size, const std::string& make) {
    MakerNote note;
    note.start_ = at;
    note.size_ = size;
    note.regionStart_ = at;
    note.regionEnd_ = at + size;
    note.blockBigEndian_ = block.bigEndian();
    note.maker_ = makerOfMake(make);
    const auto bytes = block.sub(at, size);
    if (!bytes) return note;
    for (const Header& h : kMakers)
        if (bytes->startsWith(h.text)) {
            note.maker_ = h.maker;
            break;
        }
    auto orderAt = [&](std::uint64_t offset) -> std::optional<bool> {
        if (bytes->startsWith("II", offset)) return false;
        if (bytes->startsWith("MM", offset)) return true;
        return std::nullopt;
    };
    const bool be = block.bigEndian();
    const auto s = std::int64_t(at);
    using namespace std::string_view_literals;
    // Each candidate: where the directory is (from the note's start), its
    // order and whether that is named, and what the offsets count from.
    std::vector<Layout> tried;
    bool named = true;  // a header (or the maker) says the note is laid out in directories
    auto fromNote = [&](std::uint64_t ifd, bool order, std::int64_t base) {
        tried.push_back({at + ifd, order, true, false, s + base});
    };
    auto fromTIFF = [&](std::uint64_t ifd) {
        tried.push_back({at + ifd, be, false, true, 0});
        tried.push_back({at + ifd, be, false, false, s});
    };
    if (bytes->startsWith("OLYMPUS\0"sv) && orderAt(8)) {
        fromNote(12, *orderAt(8), 0);
    } else if (bytes->startsWith("OM SYSTEM\0\0\0"sv) && orderAt(12)) {
        fromNote(16, *orderAt(12), 0);
    } else if (bytes->startsWith("Nikon\0\x02"sv) && orderAt(10)) {
        // Its own TIFF header at 10, whose offsets count from there.
        if (const auto first = bytes->inOrder(*orderAt(10)).u32(14)) fromNote(10 + *first, *orderAt(10), 10);
    } else if (bytes->startsWith("FUJIFILM"sv) || bytes->startsWith("GENERALE"sv)) {
        if (const auto first = bytes->inOrder(false).u32(8)) fromNote(*first, false, 0);
    } else if (bytes->startsWith("PENTAX \0"sv) && orderAt(8)) {
        fromNote(10, *orderAt(8), 0);
    } else if (bytes->startsWith("Apple iOS\0"sv) && orderAt(12)) {
        fromNote(14, *orderAt(12), 0);
    } else if (bytes->startsWith("AOC\0"sv) && orderAt(4)) {
        tried.push_back({at + 6, *orderAt(4), true, true, 0});
        fromNote(6, *orderAt(4), 0);
    } else if (bytes->startsWith("Panasonic\0"sv) || bytes->startsWith("SONY DSC \0"sv) ||
               bytes->startsWith("SONY CAM \0"sv) || bytes->startsWith("SONY MOBILE\0"sv) ||
               bytes->startsWith("LEICA\0\0\0"sv)) {
        fromTIFF(12);
    } else if (bytes->startsWith("QVC\0"sv)) {
        fromTIFF(6);
    } else if (bytes->startsWith("SIGMA\0"sv) || bytes->startsWith("FOVEON\0"sv)) {
        fromTIFF(10);
    } else if (bytes->startsWith("OLYMP\0"sv) || bytes->startsWith("EPSON\0"sv) || bytes->startsWith("MINOL"sv) ||
               bytes->startsWith("CAMER\0"sv) || bytes->startsWith("AGFA \0"sv) || bytes->startsWith("Nikon\0\x01"sv) ||
               bytes->startsWith("SANYO\0"sv) || bytes->startsWith("RICOH\0"sv) || bytes->startsWith("Ricoh\0"sv)) {
        fromTIFF(8);
    } else if (size >= 2 && (bytes->u16(0).value_or(0) != 0)) {
        // A note of no header may be a blob of its own, which moves as it
        // is; a Canon note is a directory.
        named = note.maker_ == "Canon";
        // A directory at the start (Canon, Casio, Minolta and many others).
        // A Canon footer records where the note stood when its offsets were
        // written: they count from the TIFF header as it lay then.
        if (note.maker_ == "Canon" && size > 8) {
            const auto footer = bytes->sub(size - 8, 8);
            if (footer && footer->startsWith(be ? "MM\0*"sv : "II*\0"sv)) {
                const std::uint64_t was = *footer->u32(4);
                note.footerAt_ = at + size - 8;
                tried.push_back({at, be, false, true, s - std::int64_t(was)});
            }
        }
        fromTIFF(0);
    }
    note.ofDirectories_ = !tried.empty() && named;
    for (const Layout& l : tried)
        if (note.tryLayout(block, l)) break;
    return note;
}

bool MakerNote::tryLayout(const ByteReader& block, const Layout& layout) {
    const auto found = directoriesOf(block, layout.ifd, layout.bigEndian, layout.base, maker_);
    if (!found) return false;
    std::uint64_t lo = start_, hi = start_ + size_;
    auto cover = [&](std::uint64_t from, std::uint64_t bytes) {
        lo = std::min(lo, from);
        hi = std::max(hi, from + bytes);
    };
    for (const Directory& d : *found) {
        cover(d.at, d.size);
        for (const Entry& e : d.entries)
            if (!e.inlineValue && e.valueSize) cover(std::uint64_t(layout.base + std::int64_t(e.valueAt)), e.valueSize);
    }
    // A note whose values lie all over the file is no note this can carry.
    if (lo < 8 || hi - lo > size_ + kMaxReach) return false;
    layout_ = layout;
    structured_ = true;
    regionStart_ = lo;
    regionEnd_ = hi;
    return true;
}

bool MakerNote::canMove(bool bigEndian) const {
    // Directories this cannot follow would point elsewhere once moved.
    if (ofDirectories_ && !structured_) return false;
    if (bigEndian == blockBigEndian_ || (structured_ && layout_.orderNamed)) return true;
    // Its order is the block's: its directories are turned, value by value.
    return structured_;
}

Bytes MakerNote::placedAt(const ByteReader& block, std::uint64_t newRegionStart, bool bigEndian) const {
    const auto region = block.sub(regionStart_, regionEnd_ - regionStart_);
    if (!region || !canMove(bigEndian)) return {};
    Bytes out = region->copy();
    if (!structured_) return out;
    const std::int64_t delta = std::int64_t(newRegionStart) - std::int64_t(regionStart_);
    const bool turn = bigEndian != layout_.bigEndian && !layout_.orderNamed;
    const bool order = turn ? bigEndian : layout_.bigEndian;
    const auto found = directoriesOf(block, layout_.ifd, layout_.bigEndian, layout_.base, maker_);
    if (!found) return {};
    const ByteReader in = block.inOrder(layout_.bigEndian);
    ByteWriter w(out, order);
    auto local = [&](std::uint64_t at) { return at - regionStart_; };
    std::set<std::uint64_t> turned;  // values are turned once, however many entries share them
    for (const Directory& d : *found) {
        w.patch16(local(d.at), std::uint16_t(d.entries.size()));
        for (const Entry& e : d.entries) {
            w.patch16(local(e.at), e.tag);
            w.patch16(local(e.at) + 2, e.type);
            w.patch32(local(e.at) + 4, std::uint32_t(e.count));
            const bool known = TIFFDirectories::typeSize(e.type) != 0;
            const bool pointer = e.count == 1 && (e.type == 13 || (e.type == 4 && isSubDirectoryTag(maker_, e.tag)));
            if (known && (!e.inlineValue || pointer)) {
                // An offset: moved where it counts from the TIFF header.
                const std::uint32_t raw = *in.u32(e.offsetFieldAt);
                w.patch32(local(e.offsetFieldAt), layout_.fromTIFF ? std::uint32_t(raw + delta) : raw);
                if (turn && !e.inlineValue && turned.insert(e.valueAt).second)
                    TIFFDirectories::swapValue(
                        out.data() + local(std::uint64_t(layout_.base + std::int64_t(e.valueAt))), e.valueSize,
                        e.type);
            } else if (turn) {
                TIFFDirectories::swapValue(out.data() + local(e.offsetFieldAt), known ? e.valueSize : 0, e.type);
            }
        }
        if (d.nextAt) w.patch32(local(d.nextAt), std::uint32_t(d.next));
    }
    if (footerAt_) {
        const std::uint32_t was = *in.u32(*footerAt_ + 4);
        const Bytes mark = order ? Bytes{'M', 'M', 0, '*'} : Bytes{'I', 'I', '*', 0};
        std::copy(mark.begin(), mark.end(), out.begin() + std::ptrdiff_t(local(*footerAt_)));
        w.patch32(local(*footerAt_) + 4, std::uint32_t(was + delta));
    }
    return out;
}

}  // namespace vx
