#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/SizeText.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

namespace vx {

namespace {

using Directory = TIFFDirectories::Directory;
using Entry = TIFFDirectories::Entry;

constexpr std::uint16_t kExifTag = TIFFDirectories::kExifTag, kGPSTag = TIFFDirectories::kGPSTag,
                        kInteropTag = TIFFDirectories::kInteropTag, kSubIFDsTag = TIFFDirectories::kSubIFDsTag,
                        kMakerNoteTag = TIFFDirectories::kMakerNoteTag;
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;

bool isPointerTag(std::uint16_t tag) {
    return tag == kExifTag || tag == kGPSTag || tag == kInteropTag || tag == kSubIFDsTag;
}

std::optional<Directory> soundDirectoryAt(const ByteReader& r, std::uint64_t at) {
    if (at < 8) return std::nullopt;
    auto d = TIFFDirectories::directoryAt(r, at, false);
    if (!d || d->truncated || d->entries.empty()) return std::nullopt;
    return d;
}

std::optional<std::uint64_t> pointerOf(const ByteReader& r, const Directory& d, std::uint16_t tag) {
    const Entry* e = d.find(tag);
    if (!e || e->count < 1 || (e->type != 4 && e->type != 13)) return std::nullopt;
    return e->number(r);
}

// A block's (or a TIFF file's) first directory and the EXIF, GPS and
// interoperability directories it leads to.
struct Parsed {
    ByteReader r;
    TIFFDirectories::Header header;
    Directory ifd0;
    std::optional<Directory> exif, gps, interop;
};

std::optional<Parsed> parse(const ByteReader& bytes, bool cameraHeaders) {
    const auto h = TIFFDirectories::header(bytes);
    if (!h || h->bigTIFF || (!cameraHeaders && h->magic != 42)) return std::nullopt;
    Parsed p{bytes.inOrder(h->bigEndian), *h, {}, {}, {}, {}};
    auto ifd0 = soundDirectoryAt(p.r, h->firstIFD);
    if (!ifd0) return std::nullopt;
    p.ifd0 = std::move(*ifd0);
    if (const auto at = pointerOf(p.r, p.ifd0, kExifTag)) p.exif = soundDirectoryAt(p.r, *at);
    if (const auto at = pointerOf(p.r, p.ifd0, kGPSTag)) p.gps = soundDirectoryAt(p.r, *at);
    if (p.exif)
        if (const auto at = pointerOf(p.r, *p.exif, kInteropTag)) p.interop = soundDirectoryAt(p.r, *at);
    return p;
}

std::string makeOf(const Parsed& p) {
    const Entry* e = p.ifd0.find(0x010F);
    if (!e || e->type != 2) return {};
    const auto v = e->value(p.r);
    if (!v) return {};
    std::string text(v->text());
    return text.substr(0, text.find('\0'));
}

std::optional<MakerNote> noteOf(const Parsed& p) {
    if (!p.exif) return std::nullopt;
    const Entry* e = p.exif->find(kMakerNoteTag);
    if (!e || e->inlineValue || e->valueSize == 0 || !p.r.contains(e->valueAt, e->valueSize)) return std::nullopt;
    return MakerNote::in(p.r, e->valueAt, e->valueSize, makeOf(p));
}

// Tags of a TIFF or camera RAW file's first directory that describe the
// photograph and its camera, and EXIF tags a camera wrote there (TIFF/EP).
bool isCarriedFileTag(std::uint16_t tag) {
    switch (tag) {
    case 0x010D: case 0x010E: case 0x010F: case 0x0110: case 0x0112: case 0x011A: case 0x011B: case 0x011D:
    case 0x0128: case 0x0131: case 0x0132: case 0x013B: case 0x013C: case 0x8298: case 0x4746: case 0x4749:
    case 0xC4A5: return true;
    default: break;
    }
    if (tag >= 0x9C9B && tag <= 0x9C9F) return true;  // the XP titles and comments
    if (tag == 0x9101 || tag == 0x9102 || (tag >= 0xA001 && tag <= 0xA005)) return false;
    return (tag >= 0x829A && tag <= 0x829D) || (tag >= 0x8822 && tag <= 0x8832) || (tag >= 0x9000 && tag <= 0x92FF) ||
           (tag >= 0xA000 && tag <= 0xA4FF);
}

// A directory entry as it is to be written.
struct Field {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    Bytes value;  // in the order written
    int child = -1;  // the directory it points to
    bool note = false;
    std::optional<std::array<std::uint8_t, 12>> raw;  // an entry of the file written into, as it stands
};
struct Node {
    std::vector<Field> fields;
    std::uint32_t next = 0;
};

// Lays directories out at the end of `out`, their values behind them, in an
// order; values are copied from `source` (and turned where the orders differ).
class Builder {
public:
    Builder(const ByteReader& source, Bytes& out, bool bigEndian, std::optional<MakerNote> note)
        : source_(source), out_(out), bigEndian_(bigEndian), note_(std::move(note)) {}

    std::optional<Field> copied(const Entry& e) const {
        if (TIFFDirectories::typeSize(e.type) == 0 || e.count > kMaxOffset) return std::nullopt;
        const auto v = e.value(source_);
        if (!v) return std::nullopt;
        Field f{e.tag, e.type, std::uint32_t(e.count), v->copy(), -1, false, {}};
        if (bigEndian_ != source_.bigEndian()) TIFFDirectories::swapValue(f.value.data(), f.value.size(), e.type);
        return f;
    }

    Node copiedDirectory(const Directory& d, const std::function<bool(std::uint16_t)>& keep) const {
        Node n;
        for (const Entry& e : d.entries)
            if (!isPointerTag(e.tag) && e.tag != kMakerNoteTag && keep(e.tag))
                if (auto f = copied(e)) n.fields.push_back(std::move(*f));
        return n;
    }

    // Where the node lies, once written; none past 4 GB.
    std::optional<std::uint64_t> write(std::vector<Node>& nodes, std::size_t i) {
        std::stable_sort(nodes[i].fields.begin(), nodes[i].fields.end(),
                         [](const Field& a, const Field& b) { return a.tag < b.tag; });
        ByteWriter w(out_, bigEndian_);
        w.padToEven();
        const std::uint64_t at = out_.size();
        const std::size_t count = nodes[i].fields.size();
        w.u16(std::uint16_t(count));
        out_.resize(out_.size() + 12 * count);
        w.u32(nodes[i].next);
        for (std::size_t k = 0; k < count; ++k) {
            const Field& f = nodes[i].fields[k];
            const std::uint64_t e = at + 2 + 12 * k;
            if (f.raw) {
                std::copy(f.raw->begin(), f.raw->end(), out_.begin() + std::ptrdiff_t(e));
                continue;
            }
            w.patch16(e, f.tag);
            w.patch16(e + 2, f.type);
            w.patch32(e + 4, f.count);
            if (f.note) {
                w.padToEven();
                const std::uint64_t lo = out_.size();
                const Bytes placed = note_->placedAt(source_, lo, bigEndian_);
                w.bytes(placed.data(), placed.size());
                w.patch32(e + 4, std::uint32_t(note_->size()));
                w.patch32(e + 8, std::uint32_t(lo + note_->start() - note_->regionStart()));
            } else if (f.child >= 0) {
                const auto sub = write(nodes, std::size_t(f.child));
                if (!sub) return std::nullopt;
                w.patch32(e + 8, std::uint32_t(*sub));
            } else if (f.value.size() <= 4) {
                std::copy(f.value.begin(), f.value.end(), out_.begin() + std::ptrdiff_t(e + 8));
            } else {
                w.padToEven();
                w.patch32(e + 8, std::uint32_t(out_.size()));
                w.bytes(f.value.data(), f.value.size());
            }
            if (out_.size() > kMaxOffset) return std::nullopt;
        }
        return out_.size() > kMaxOffset ? std::nullopt : std::optional<std::uint64_t>(at);
    }

private:
    const ByteReader& source_;
    Bytes& out_;
    bool bigEndian_;
    std::optional<MakerNote> note_;
};

// The block's directories laid out at the end of `out` in the order given:
// the first directory's entries that `keep` keeps and `extra`, then the EXIF,
// GPS and interoperability directories, the maker's note (when `withNote`
// and it can go; else `leftOutNote` names it). Gives where the first lies.
std::optional<std::uint64_t> layOut(const Parsed& p, Bytes& out, bool bigEndian,
                                    const std::function<bool(std::uint16_t)>& keep, std::vector<Field> extra,
                                    std::uint32_t next, bool withNote, ExifBlock::NoteLeftOut* leftOutNote) {
    std::optional<MakerNote> note = withNote ? noteOf(p) : std::nullopt;
    if (note && !note->canMove(bigEndian)) {
        if (leftOutNote) *leftOutNote = {note->maker() + ", " + sizeText(note->size()), note->whyNot(bigEndian)};
        note.reset();
    }
    Builder b(p.r, out, bigEndian, note);
    std::vector<Node> nodes(1);
    nodes[0] = b.copiedDirectory(p.ifd0, keep);
    nodes[0].next = next;
    for (Field& f : extra) nodes[0].fields.push_back(std::move(f));
    auto all = [](std::uint16_t) { return true; };
    auto pointTo = [&](std::size_t from, std::uint16_t tag, Node node) {
        nodes.push_back(std::move(node));
        nodes[from].fields.push_back({tag, 4, 1, {}, int(nodes.size() - 1), false, {}});
        return nodes.size() - 1;
    };
    if (p.exif) {
        const std::size_t exif = pointTo(0, kExifTag, b.copiedDirectory(*p.exif, all));
        if (note) nodes[exif].fields.push_back({kMakerNoteTag, 7, 0, {}, -1, true, {}});
        if (p.interop) pointTo(exif, kInteropTag, b.copiedDirectory(*p.interop, all));
    }
    if (p.gps) pointTo(0, kGPSTag, b.copiedDirectory(*p.gps, all));
    if (nodes[0].fields.empty()) return std::nullopt;
    return b.write(nodes, 0);
}

Bytes tiffHeader(bool bigEndian) {
    return bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
}

// ----- editing a block where it stands -----

struct Span {
    std::uint64_t from, to;
    bool overlaps(const Span& o) const { return from < o.to && o.from < to; }
};

// What the block keeps: its directories, their values, the maker's note and
// all it reaches.
std::vector<Span> keptSpans(const Parsed& p) {
    std::vector<Span> kept = {{0, 8}};
    for (const Directory* d : {&p.ifd0, p.exif ? &*p.exif : nullptr, p.gps ? &*p.gps : nullptr,
                               p.interop ? &*p.interop : nullptr}) {
        if (!d) continue;
        kept.push_back({d->at, d->at + d->size});
        for (const Entry& e : d->entries)
            if (!e.inlineValue && e.valueSize && p.r.contains(e.valueAt, e.valueSize))
                kept.push_back({e.valueAt, e.valueAt + e.valueSize});
    }
    if (const auto note = noteOf(p)) kept.push_back({note->regionStart(), note->regionEnd()});
    return kept;
}

// The thumbnail's directory, its values and its image, each where it lies
// inside the block and touches nothing kept.
std::vector<Span> thumbnailSpans(const Parsed& p, const std::vector<Span>& kept) {
    std::vector<Span> spans;
    if (!p.ifd0.nextAt || p.ifd0.next == 0) return spans;
    const auto ifd1 = soundDirectoryAt(p.r, p.ifd0.next);
    if (!ifd1) return spans;
    auto add = [&](std::uint64_t from, std::uint64_t size) {
        if (size == 0 || !p.r.contains(from, size)) return;
        const Span s{from, from + size};
        for (const Span& k : kept)
            if (s.overlaps(k)) return;
        spans.push_back(s);
    };
    add(ifd1->at, ifd1->size);
    for (const Entry& e : ifd1->entries)
        if (!e.inlineValue) add(e.valueAt, e.valueSize);
    auto pairs = [&](std::uint16_t offsets, std::uint16_t lengths) {
        const Entry* o = ifd1->find(offsets);
        const Entry* l = ifd1->find(lengths);
        if (!o || !l) return;
        const std::uint64_t n = std::min<std::uint64_t>({o->count, l->count, 4096});
        for (std::uint64_t k = 0; k < n; ++k) {
            const auto at = o->number(p.r, k), size = l->number(p.r, k);
            if (at && size) add(*at, *size);
        }
    };
    pairs(0x0201, 0x0202);  // a JPEG thumbnail
    pairs(0x0111, 0x0117);  // an uncompressed one, in strips
    return spans;
}

// Whether a span of the block is its own: nothing else kept overlaps it (a
// value a damaged entry points into the header, a directory or another value
// is written anew, never over them). With `sharedIsOne`, a directory two
// pointers reach is one directory, edited where it stands for both, as the
// source has it.
bool standsAlone(const std::vector<Span>& kept, const Span& span, bool sharedIsOne = false) {
    std::size_t overlapping = 0;
    for (const Span& k : kept) {
        if (!k.overlaps(span)) continue;
        const bool same = k.from == span.from && k.to == span.to;
        if (!same || (++overlapping > 1 && !sharedIsOne)) return false;
    }
    return overlapping >= 1;
}

// The directory at `at` (none: a new one) with the changes made; gives where
// it lies now, or none when there is none to write.
std::optional<std::uint64_t> editDirectory(Bytes& out, bool bigEndian, std::optional<std::uint64_t> at,
                                           const std::vector<ExifBlock::Change>& changes,
                                           const std::vector<Span>& kept) {
    struct Raw {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::array<std::uint8_t, 4> field;
        std::optional<std::uint64_t> valueAt;  // an old value's place and room
        std::uint64_t room = 0;
    };
    std::vector<Raw> entries;
    std::uint32_t next = 0;
    std::optional<Directory> d;
    if (at) {
        d = soundDirectoryAt(ByteReader(out, bigEndian), *at);
        if (!d) return std::nullopt;
        for (const Entry& e : d->entries) {
            Raw raw{e.tag, e.type, std::uint32_t(e.count), {}, {}, 0};
            std::copy_n(out.begin() + std::ptrdiff_t(e.offsetFieldAt), 4, raw.field.begin());
            if (!e.inlineValue && e.valueSize && e.valueAt + e.valueSize <= out.size() &&
                standsAlone(kept, {e.valueAt, e.valueAt + e.valueSize}))
                raw.valueAt = e.valueAt, raw.room = e.valueSize;
            entries.push_back(raw);
        }
        next = std::uint32_t(d->next);
    } else if (std::none_of(changes.begin(), changes.end(), [](const ExifBlock::Change& c) {
                   return !c.value.empty() && c.when == ExifBlock::When::Always;
               })) {
        return std::nullopt;
    }
    ByteWriter w(out, bigEndian);
    for (const ExifBlock::Change& c : changes) {
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Raw& r) { return r.tag == c.tag; });
        const bool present = found != entries.end();
        if (c.value.empty()) {
            if (present) entries.erase(found);
            continue;
        }
        if ((c.when == ExifBlock::When::IfAbsent && present) || (c.when == ExifBlock::When::IfPresent && !present))
            continue;
        Raw raw{c.tag, c.type, c.count, {}, {}, 0};
        if (c.value.size() <= 4) {
            std::copy(c.value.begin(), c.value.end(), raw.field.begin());
        } else {
            std::uint64_t place = 0;
            if (present && found->valueAt && found->room >= c.value.size()) {
                // In place, what is left of the old value cleared.
                place = *found->valueAt;
                std::fill_n(out.begin() + std::ptrdiff_t(place), found->room, 0);
                std::copy(c.value.begin(), c.value.end(), out.begin() + std::ptrdiff_t(place));
                raw.valueAt = place, raw.room = found->room;
            } else {
                w.padToEven();
                place = out.size();
                w.bytes(c.value.data(), c.value.size());
            }
            if (place > kMaxOffset) return std::nullopt;
            Bytes field;
            ByteWriter(field, bigEndian).u32(std::uint32_t(place));
            std::copy(field.begin(), field.end(), raw.field.begin());
        }
        if (present)
            *found = raw;
        else
            entries.insert(std::find_if(entries.begin(), entries.end(), [&](const Raw& r) { return r.tag > c.tag; }),
                           raw);
    }
    // In place while it does not grow (what it leaves cleared), else anew at the end.
    std::uint64_t place = 0;
    if (d && entries.size() <= d->entries.size() && standsAlone(kept, {d->at, d->at + d->size}, true)) {
        place = d->at;
        std::fill_n(out.begin() + std::ptrdiff_t(place), d->size, 0);
    } else {
        w.padToEven();
        place = out.size();
        out.resize(out.size() + 2 + 12 * entries.size() + 4);
    }
    if (place > kMaxOffset) return std::nullopt;
    w.patch16(place, std::uint16_t(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::uint64_t e = place + 2 + 12 * k;
        w.patch16(e, entries[k].tag);
        w.patch16(e + 2, entries[k].type);
        w.patch32(e + 4, entries[k].count);
        std::copy(entries[k].field.begin(), entries[k].field.end(), out.begin() + std::ptrdiff_t(e + 8));
    }
    w.patch32(place + 2 + 12 * entries.size(), next);
    return place;
}

std::vector<ExifBlock::Change> changesAt(const std::vector<ExifBlock::Change>& all, ExifBlock::Place place) {
    std::vector<ExifBlock::Change> out;
    for (const auto& c : all)
        if (c.place == place) out.push_back(c);
    return out;
}

}  // namespace

bool ExifBlock::isSound(const ByteReader& tiff) { return parse(tiff, false).has_value(); }

namespace {

// The payloads behind "Exif\0\0" of a JPEG's APP1 segments, in order.
std::vector<ByteReader> exifSegments(const ByteReader& jpeg) {
    std::vector<ByteReader> blocks;
    for (const JPEGSegments::Segment& s : JPEGSegments::list(jpeg.data(), jpeg.size()))
        if (s.marker == 0xE1 && s.size > 6 && jpeg.startsWith(std::string_view("Exif\0\0", 6), s.payload))
            if (const auto block = jpeg.sub(s.payload + 6, s.size - 6)) blocks.push_back(*block);
    return blocks;
}

}  // namespace

std::optional<ByteReader> ExifBlock::inJPEG(const ByteReader& jpeg) {
    for (const ByteReader& block : exifSegments(jpeg))
        if (isSound(block)) return block;
    return std::nullopt;
}

std::optional<ByteReader> ExifBlock::damagedInJPEG(const ByteReader& jpeg) {
    for (const ByteReader& block : exifSegments(jpeg)) {
        const auto header = TIFFDirectories::header(block);
        if (header && !TIFFDirectories::directoryAt(block, header->firstIFD, header->bigTIFF)) return block;
    }
    return std::nullopt;
}

Bytes ExifBlock::ofTIFFFile(const ByteReader& file, NoteLeftOut* leftOutNote) {
    const auto p = parse(file, true);
    if (!p) return {};
    Bytes out = tiffHeader(p->header.bigEndian);
    const auto first = layOut(*p, out, p->header.bigEndian, isCarriedFileTag, {}, 0, true, leftOutNote);
    if (!first) return {};
    ByteWriter(out, p->header.bigEndian).patch32(4, std::uint32_t(*first));
    return out;
}

std::optional<MakerNote> ExifBlock::makerNote(const ByteReader& block) {
    const auto p = parse(block, false);
    return p ? noteOf(*p) : std::nullopt;
}

bool ExifBlock::isPixelLayoutTag(std::uint16_t tag) {
    switch (tag) {
    case 0x00FE: case 0x00FF: case 0x0111: case 0x0115: case 0x0116: case 0x0117: case 0x0118: case 0x0119:
    case 0x011C: case 0x0129: case 0x012D: case 0x014A: case 0x014C: case 0x015B: case 0x02BC: case 0x828D:
    case 0x935C: return true;
    default: break;
    }
    return (tag >= 0x0100 && tag <= 0x010A) || (tag >= 0x0122 && tag <= 0x0125) || (tag >= 0x013D && tag <= 0x0147) ||
           (tag >= 0x0150 && tag <= 0x0156) || (tag >= 0x0200 && tag <= 0x0214) || (tag >= 0xC612 && tag <= 0xC7FF) ||
           (tag >= 0xCD2D && tag <= 0xCD4F);
}

ExifBlock::Change ExifBlock::ascii(Place place, std::uint16_t tag, const std::string& text) {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return {place, tag, 2, std::uint32_t(value.size()), std::move(value)};
}

ExifBlock::Change ExifBlock::shorts(Place place, std::uint16_t tag, std::vector<std::uint16_t> values, bool bigEndian) {
    Bytes value;
    ByteWriter w(value, bigEndian);
    for (std::uint16_t v : values) w.u16(v);
    return {place, tag, 3, std::uint32_t(values.size()), std::move(value)};
}

ExifBlock::Change ExifBlock::longs(Place place, std::uint16_t tag, std::vector<std::uint32_t> values, bool bigEndian) {
    Bytes value;
    ByteWriter w(value, bigEndian);
    for (std::uint32_t v : values) w.u32(v);
    return {place, tag, 4, std::uint32_t(values.size()), std::move(value)};
}

ExifBlock::Change ExifBlock::rational(Place place, std::uint16_t tag, std::uint32_t numerator,
                                      std::uint32_t denominator, bool bigEndian) {
    Bytes value;
    ByteWriter w(value, bigEndian);
    w.u32(numerator), w.u32(denominator);
    return {place, tag, 5, 1, std::move(value)};
}

ExifBlock::Change ExifBlock::undefined(Place place, std::uint16_t tag, const Bytes& bytes) {
    return {place, tag, 7, std::uint32_t(bytes.size()), bytes};
}

ExifBlock::Change ExifBlock::removed(Place place, std::uint16_t tag) { return {place, tag, 0, 0, {}}; }

Bytes ExifBlock::edited(const Bytes& block, const std::vector<Change>& changes) {
    const auto p = parse(ByteReader(block), false);
    if (!p) return {};
    const bool big = p->header.bigEndian;
    Bytes out = block;
    ByteWriter w(out, big);
    // The thumbnail goes: its bytes cleared, and cut where they end the block.
    const std::vector<Span> kept = keptSpans(*p);
    const std::vector<Span> thumbnail = thumbnailSpans(*p, kept);
    for (const Span& s : thumbnail)
        std::fill(out.begin() + std::ptrdiff_t(s.from), out.begin() + std::ptrdiff_t(s.to), 0);
    if (p->ifd0.nextAt) w.patch32(p->ifd0.nextAt, 0);
    std::uint64_t keptEnd = 0;
    for (const Span& s : kept) keptEnd = std::max(keptEnd, s.to);
    for (std::uint64_t end = out.size(), cut = end; end > keptEnd; end = cut) {
        for (const Span& s : thumbnail)
            if (s.from < cut && s.to + 3 >= cut && s.from >= keptEnd) cut = s.from;
        if (cut == end) break;
        out.resize(std::size_t(std::max(cut, keptEnd)));
    }

    std::optional<std::uint64_t> exifAt = p->exif ? std::optional<std::uint64_t>(p->exif->at) : std::nullopt;
    std::optional<std::uint64_t> interopAt = p->interop ? std::optional<std::uint64_t>(p->interop->at) : std::nullopt;
    std::vector<Change> exifChanges = changesAt(changes, Place::Exif);
    std::vector<Change> ifd0Changes = changesAt(changes, Place::IFD0);
    // A GPS directory that is the first directory again is a loop the
    // readers do not follow: its pointer goes, or it would point at the first
    // directory's old place once that moves, and read as GPS tags.
    if (p->gps && (p->gps->at == p->ifd0.at || (p->exif && p->gps->at == p->exif->at)))
        ifd0Changes.push_back(removed(Place::IFD0, kGPSTag));
    if (interopAt) {
        const auto moved = editDirectory(out, big, interopAt, changesAt(changes, Place::Interop), kept);
        if (!moved) return {};
        if (*moved != *interopAt) exifChanges.push_back(longs(Place::Exif, kInteropTag, {std::uint32_t(*moved)}, big));
    }
    const auto exif = editDirectory(out, big, exifAt, exifChanges, kept);
    if (exifAt && !exif) return {};
    if (exif && exif != exifAt) ifd0Changes.push_back(longs(Place::IFD0, kExifTag, {std::uint32_t(*exif)}, big));
    const auto ifd0 = editDirectory(out, big, p->ifd0.at, ifd0Changes, kept);
    if (!ifd0) return {};
    w.patch32(4, std::uint32_t(*ifd0));
    return out;
}

Bytes ExifBlock::withoutMakerNote(const Bytes& block) {
    const auto p = parse(ByteReader(block), false);
    if (!p) return {};
    Bytes out = tiffHeader(p->header.bigEndian);
    const auto first = layOut(
        *p, out, p->header.bigEndian, [](std::uint16_t) { return true; }, {}, 0, false, nullptr);
    if (!first) return {};
    ByteWriter(out, p->header.bigEndian).patch32(4, std::uint32_t(*first));
    return out;
}

Bytes ExifBlock::carriedIntoTIFF(const Bytes& tiff, const Bytes& block, NoteLeftOut* leftOutNote) {
    const auto file = parse(ByteReader(tiff), false);
    const auto source = parse(ByteReader(block), false);
    if (!file || !source) return tiff;
    // The block's descriptive tags win; the file's own lay out its pixels and
    // state its resolution (which the encoder wrote as the program says).
    auto fromBlock = [](std::uint16_t tag) {
        return !isPixelLayoutTag(tag) && tag != 0x011A && tag != 0x011B && tag != 0x0128;
    };
    std::vector<Field> own;
    for (const Entry& e : file->ifd0.entries) {
        const bool replaced = std::any_of(source->ifd0.entries.begin(), source->ifd0.entries.end(),
                                          [&](const Entry& s) { return s.tag == e.tag && fromBlock(s.tag); });
        // Its time of writing and turn are not the photo's.
        if (replaced || e.tag == 0x0112 || e.tag == 0x0132 || e.tag == kExifTag || e.tag == kGPSTag) continue;
        Field f{e.tag, e.type, std::uint32_t(e.count), {}, -1, false, std::array<std::uint8_t, 12>{}};
        std::copy_n(tiff.begin() + std::ptrdiff_t(e.at), 12, f.raw->begin());
        own.push_back(std::move(f));
    }
    Bytes out = tiff;
    const bool big = file->header.bigEndian;
    const auto first =
        layOut(*source, out, big, fromBlock, std::move(own), std::uint32_t(file->ifd0.next), true, leftOutNote);
    if (!first) return tiff;
    ByteWriter(out, big).patch32(4, std::uint32_t(*first));
    return out;
}

}  // namespace vx
