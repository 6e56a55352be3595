/*
 * Reads TIFF headers and directories from bytes that may be damaged. The header settles the byte
 * order and the field widths, directoryAt reads a single directory with them, and walk goes from
 * one directory to the next with a stack of waiting offsets, a set of visited ones and a running
 * count of entries. An entry records where its value should be without proving that it is there;
 * value and number make that check when they are asked.
 */
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace vx {

std::size_t TIFFDirectories::typeSize(std::uint16_t type) {
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL
    // FLOAT DOUBLE IFD, then BigTIFF's LONG8 SLONG8 IFD8.
    static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    // Type 0 and the unused 14 and 15 are in the table with size 0, so callers must test for 0
    // before they divide by the result.
    return type < sizeof kSizes ? kSizes[type] : 0;
}

void TIFFDirectories::swapValue(std::uint8_t* value, std::uint64_t size, std::uint16_t type) {
    // A RATIONAL is two 4-byte numbers, so 00 00 00 01 00 00 00 02 becomes 01 00 00 00 02 00 00
    // 00; reversing all 8 bytes would also exchange numerator and denominator. A last part shorter
    // than a unit is left alone.
    const std::size_t unit = type == 5 || type == 10 ? 4 : typeSize(type);
    if (unit < 2 || !value) return;
    for (std::uint64_t at = 0; at + unit <= size; at += unit) std::reverse(value + at, value + at + unit);
}

std::optional<TIFFDirectories::Header> TIFFDirectories::header(const ByteReader& bytes) {
    bool big = false;
    if (bytes.startsWith("II"))
        big = false;
    else if (bytes.startsWith("MM"))
        big = true;
    else
        return std::nullopt;
    // The two letters fix the order in which everything after them is read, the magic number
    // included.
    const ByteReader in = bytes.inOrder(big);
    const auto magic = in.u16(2);
    if (!magic) return std::nullopt;
    Header h;
    h.bigEndian = big;
    h.magic = *magic;
    // 42 TIFF, 43 BigTIFF, and the camera variants read as TIFF.
    if (*magic == 43) {
        const auto offsetSize = in.u16(4), zero = in.u16(6);
        const auto first = in.u64(8);
        // BigTIFF states its offset size, which must be 8, and then a zero; the first directory's
        // offset follows at byte 8.
        if (!offsetSize || *offsetSize != 8 || !zero || *zero != 0 || !first) return std::nullopt;
        h.bigTIFF = true;
        h.firstIFD = *first;
        h.firstIFDAt = 8;
        return h;
    }
    if (*magic != 42 && *magic != 0x4F52 && *magic != 0x5352 && *magic != 0x55) return std::nullopt;
    const auto first = in.u32(4);
    if (!first) return std::nullopt;
    h.firstIFD = *first;
    return h;
}

std::optional<ByteReader> TIFFDirectories::Entry::value(const ByteReader& bytes) const {
    // A size of 0 with a count above 0 marks an unknown type or an impossible count, not an empty
    // value.
    if (valueSize == 0 && count != 0) return std::nullopt;
    return bytes.sub(valueAt, valueSize);
}

std::optional<std::uint64_t> TIFFDirectories::Entry::number(const ByteReader& bytes, std::uint64_t index) const {
    const std::size_t unit = typeSize(type);
    const bool integral = type == 1 || type == 3 || type == 4 || type == 13 || type == 16 || type == 18;
    // The integral test comes first because an unknown type has a unit of 0, which the division
    // must not meet.
    if (!integral || index >= count || index > UINT64_MAX / unit) return std::nullopt;
    // A sum that would wrap is outside like any other.
    if (index * unit > UINT64_MAX - valueAt) return std::nullopt;
    // Just this item has to lie inside, so the first items of an array that runs past the end can
    // still be read.
    return bytes.uint(valueAt + index * unit, unit);
}

const TIFFDirectories::Entry* TIFFDirectories::Directory::find(std::uint16_t tag) const {
    // When a tag is repeated, the first entry wins. The pointer is into `entries` and is good only
    // while that vector is unchanged.
    for (const Entry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

std::optional<TIFFDirectories::Directory> TIFFDirectories::directoryAt(const ByteReader& bytes, std::uint64_t at,
                                                                       bool bigTIFF, Kind kind) {
    const std::size_t countBytes = bigTIFF ? 8 : 2, entryBytes = bigTIFF ? 20 : 12, offsetBytes = bigTIFF ? 8 : 4;
    const auto declared = bytes.uint(at, countBytes);
    if (!declared) return std::nullopt;
    Directory d;
    d.kind = kind;
    d.at = at;
    // What lies inside: a count past the end keeps the entries that fit.
    const std::uint64_t room = (bytes.size() - (at + countBytes)) / entryBytes;
    const std::uint64_t count = *declared < room ? *declared : room;
    d.truncated = count < *declared;
    const std::uint64_t kept = count < kMaxEntries ? count : kMaxEntries;
    d.truncated = d.truncated || kept < count;
    d.entries.reserve(std::size_t(kept));
    for (std::uint64_t i = 0; i < kept; ++i) {
        Entry e;
        e.at = at + countBytes + i * entryBytes;
        // These reads can be dereferenced because `kept` is no more than the entries that fit.
        e.tag = *bytes.u16(e.at);
        e.type = *bytes.u16(e.at + 2);
        e.count = *bytes.uint(e.at + 4, offsetBytes);
        e.offsetFieldAt = e.at + 4 + offsetBytes;
        const std::uint64_t unit = typeSize(e.type);
        // A size that overflows, or that exceeds the bytes, is no value of them.
        if (unit != 0 && e.count <= bytes.size() / unit) e.valueSize = unit * e.count;
        // In classic TIFF two SHORTs fit in the 4-byte field (2 <= 4 / 2) and three do not; a
        // DOUBLE gives 4 / 8 = 0 and is never inline.
        e.inlineValue = unit != 0 && e.count <= offsetBytes / unit;
        if (e.inlineValue)
            e.valueAt = e.offsetFieldAt;
        else
            e.valueAt = *bytes.uint(e.offsetFieldAt, offsetBytes);
        d.entries.push_back(e);
    }
    // Three classic entries take 2 + 36 + 4 = 42 bytes. A truncated directory has no next offset
    // that could be relied on, so none is counted or read.
    d.size = countBytes + count * entryBytes + (d.truncated ? 0 : offsetBytes);
    if (!d.truncated) {
        d.nextAt = at + countBytes + count * entryBytes;
        // When the next offset itself is cut off, nextAt goes back to 0, which tells walk that the
        // chain ends here, and its bytes leave the size.
        if (const auto next = bytes.uint(d.nextAt, offsetBytes))
            d.next = *next;
        else
            d.nextAt = 0, d.size -= offsetBytes;
    }
    return d;
}

std::vector<TIFFDirectories::Directory> TIFFDirectories::walk(const ByteReader& file, const Options& options) {
    std::vector<Directory> out;
    const auto h = header(file);
    if (!h) return out;
    const ByteReader bytes = file.inOrder(h->bigEndian);
    struct Pending {
        std::uint64_t at;
        Kind kind;
        std::size_t index;
    };
    std::vector<Pending> pending = {{h->firstIFD, Kind::Chain, 0}};
    std::set<std::uint64_t> seen;
    std::size_t entries = 0;
    auto push = [&](std::uint64_t at, Kind kind, std::size_t index) {
        // No more waiting than can still be visited.
        if (at >= 8 && at < bytes.size() && !seen.count(at) && pending.size() < kMaxDirectories)
            pending.push_back({at, kind, index});
    };
    // Depth first, in the order the file names them: a directory's
    // sub-directories before the next one of its chain.
    while (!pending.empty() && out.size() < kMaxDirectories && entries < kMaxEntries) {
        const Pending p = pending.back();
        pending.pop_back();
        // An offset can be pushed twice before its first visit, so it is tested again here.
        // Inserting it before the read also keeps a bad offset from being tried twice.
        if (!seen.insert(p.at).second) continue;
        auto d = directoryAt(bytes, p.at, h->bigTIFF, p.kind);
        if (!d) continue;
        d->index = p.index;
        if (entries + d->entries.size() > kMaxEntries) {
            // Cuts the directory to what is left of the entry limit for the whole walk.
            d->entries.resize(kMaxEntries - entries);
            d->truncated = true;
        }
        entries += d->entries.size();
        // The stack gives back the last offset pushed, so what is to be visited last goes in
        // first. A directory with sub-directories A and B and a next N pushes N, B, A and is
        // followed by A, B, N.
        if (options.followChain && p.kind == Kind::Chain && d->nextAt) push(d->next, Kind::Chain, p.index + 1);
        for (auto it = d->entries.rbegin(); it != d->entries.rend(); ++it) {
            const Entry& e = *it;
            const bool pointerType = e.type == 4 || e.type == 13 || e.type == 16 || e.type == 18;
            // An EXIF, GPS or interoperability pointer some writers give the SHORT type.
            const bool shortPointer = e.type == 3 && (e.tag == kExifTag || e.tag == kGPSTag || e.tag == kInteropTag);
            if (!pointerType && !shortPointer) continue;
            if (options.followSubIFDs && pointerType && e.tag == kSubIFDsTag &&
                (p.kind == Kind::Chain || p.kind == Kind::SubIFD)) {
                const std::uint64_t n = e.count < kMaxDirectories ? e.count : kMaxDirectories;
                // Counts down for the same reason; the test comes before the decrement, so n = 2
                // gives 1, then 0.
                for (std::uint64_t k = n; k-- > 0;)
                    if (const auto at = e.number(bytes, k)) push(*at, Kind::SubIFD, 0);
            } else if (options.followExif && e.count >= 1) {
                const bool top = p.kind == Kind::Chain || p.kind == Kind::SubIFD;
                // EXIF and GPS pointers count only in an image's directory, and the
                // interoperability pointer only in an EXIF one; elsewhere the same tags are not
                // followed.
                const Kind kind = top && e.tag == kExifTag                   ? Kind::Exif
                                  : top && e.tag == kGPSTag                  ? Kind::GPS
                                  : p.kind == Kind::Exif && e.tag == kInteropTag ? Kind::Interop
                                                                                 : Kind::Other;
                if (kind != Kind::Other)
                    if (const auto at = e.number(bytes, 0)) push(*at, kind, 0);
            }
        }
        // The move comes last because the loop above still reads the directory's entries.
        out.push_back(std::move(*d));
    }
    return out;
}

}  // namespace vx
