#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/SizeText.h"

#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/IIMRecord.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/TIFFByteOrder.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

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

// A camera's directories of its own in the first directory: Kodak's
// KodakIFD (0x8290) and KDC_IFD (0xFE00), whose values describe the camera.
constexpr std::uint16_t kKodakIFDTag = 0x8290, kKDCIFDTag = 0xFE00;
bool isCameraDirectoryTag(std::uint16_t tag) { return tag == kKodakIFDTag || tag == kKDCIFDTag; }

std::optional<Directory> soundDirectoryAt(const ByteReader& r, std::uint64_t at) {
    if (at < 8) return std::nullopt;
    auto d = TIFFDirectories::directoryAt(r, at, false);
    if (!d || d->truncated || d->entries.empty()) return std::nullopt;
    return d;
}

}  // namespace

// A block's (or a TIFF file's) first directory and the EXIF, GPS and
// interoperability directories it leads to, followed as readers follow them:
// the first directory's, then the thumbnail's. A pointer to a directory
// already walked (the first, EXIF, GPS, the maker's note) is a loop: it leads
// nowhere, and a result keeps no such pointer; nor one that leads to no
// directory that can be read (of another type or count, into the header,
// past the block, to entries that run past it), which readers would each
// read their own way.
struct ParsedExifBlock {
    // What became of a pointer the block has.
    enum class Pointer { None, Followed, Loops, Unread };
    ByteReader r;
    TIFFDirectories::Header header;
    Directory ifd0;
    std::optional<Directory> exif, gps, interop;
    Pointer exifPointer = Pointer::None, gpsPointer = Pointer::None, interopPointer = Pointer::None;
    // How many entries of each pointer's tag its directory has.
    int exifEntries = 0, gpsEntries = 0, interopEntries = 0;
    // The directory each loop leads back to, by where it lies.
    std::vector<std::pair<std::uint64_t, const char*>> walked;
    // The thumbnail's pointer, or the maker's note, leads to a directory walked as another.
    bool thumbnailLoops = false, noteLoops = false;
    // Each pointer that goes, and why.
    std::vector<std::string> leftOut;

    // Where the maker's note lies, which readers walk with the EXIF directory.
    std::uint64_t noteFrom = 0, noteTo = 0;
    // The note (read once), in the EXIF directory or, as TIFF/EP writes
    // it, in the first directory.
    std::optional<MakerNote> note;
    bool noteInIFD0 = false;
    // The camera's directories of its own in the first directory.
    struct CameraDirectory {
        std::uint16_t tag;
        Directory directory;
    };
    std::vector<CameraDirectory> cameraDirectories;
    // Entries that go from a directory: a pointer where readers follow it
    // but no result keeps what it leads to, a value read from the header.
    struct Dropped {
        ExifBlock::Place place;
        std::uint16_t tag;
    };
    std::vector<Dropped> dropped;

    const char* walkedAt(std::uint64_t at) const {
        for (const auto& [where, name] : walked)
            if (where == at) return name;
        if (at >= noteFrom && at < noteTo) return "the maker's note";
        return nullptr;
    }
};

namespace {

using Parsed = ParsedExifBlock;

std::string makeOf(const Parsed& p);

std::optional<Parsed> parse(const ByteReader& bytes, bool cameraHeaders) {
    const auto h = TIFFDirectories::header(bytes);
    if (!h || h->bigTIFF || (!cameraHeaders && h->magic != 42)) return std::nullopt;
    Parsed p;
    p.r = bytes.inOrder(h->bigEndian);
    p.header = *h;
    auto ifd0 = soundDirectoryAt(p.r, h->firstIFD);
    if (!ifd0) return std::nullopt;
    p.ifd0 = std::move(*ifd0);
    p.walked = {{p.ifd0.at, "the first directory"}};
    // The first entry of the tag that leads to a directory of its own; a
    // writer may have left others of the tag (of another type, pointing
    // elsewhere), which readers take each their way and a result drops.
    auto follow = [&](const Directory& from, std::uint16_t tag, const char* name, Parsed::Pointer& pointer,
                      int& entries) -> std::optional<Directory> {
        std::vector<std::uint64_t> targets;
        for (const Entry& e : from.entries) {
            if (e.tag != tag) continue;
            ++entries;
            // One pointer, of any integral type a writer gave it (SHORT, LONG, IFD).
            if (e.count == 1 && (e.type == 3 || e.type == 4 || e.type == 13))
                if (const auto at = e.number(p.r)) targets.push_back(*at);
        }
        const std::string what = std::string(name).substr(4, std::string_view(name).rfind(' ') - 4);  // "EXIF"
        for (const std::uint64_t at : targets) {
            if (p.walkedAt(at)) continue;
            if (auto d = soundDirectoryAt(p.r, at)) {
                p.walked.emplace_back(at, name);
                pointer = Parsed::Pointer::Followed;
                const auto others = std::count_if(targets.begin(), targets.end(), [&](auto t) { return t != at; });
                if (others > 0 || entries > std::ptrdiff_t(targets.size()))
                    p.leftOut.push_back("second " + what +
                                        " pointer in the result: only the first that leads to a "
                                        "directory is kept");
                return d;
            }
        }
        if (entries == 0) return std::nullopt;
        if (const char* there = targets.empty() ? nullptr : p.walkedAt(targets.front())) {
            pointer = Parsed::Pointer::Loops;
            p.leftOut.push_back(what + " pointer in the result: it leads to " + there + ", already read");
            return std::nullopt;
        }
        // A pointer of another type or count, into the header, past the
        // block or to a directory cut short: readers take what they each can
        // from there (or, in a result, from what is written there), so it
        // goes, and is said.
        pointer = Parsed::Pointer::Unread;
        p.leftOut.push_back(what + " directory in the result: its pointer leads to none that can be read");
        return std::nullopt;
    };
    p.exif = follow(p.ifd0, kExifTag, "the EXIF directory", p.exifPointer, p.exifEntries);
    // The note: the EXIF directory's, else one TIFF/EP keeps in the first directory.
    const Entry* noteEntry = p.exif ? p.exif->find(kMakerNoteTag) : nullptr;
    if (!noteEntry && (noteEntry = p.ifd0.find(kMakerNoteTag))) p.noteInIFD0 = true;
    // A note whose value starts where a directory walked does is that
    // directory read as a note (readers refuse it): no note of its own.
    if (noteEntry && !noteEntry->inlineValue) p.noteLoops = p.walkedAt(noteEntry->valueAt) != nullptr;
    if (p.noteLoops)
        p.leftOut.push_back(std::string("maker's note in the result: its value starts at ") +
                            p.walkedAt(noteEntry->valueAt) + ", already read");
    if (noteEntry && !p.noteLoops && !noteEntry->inlineValue && noteEntry->valueSize &&
        p.r.contains(noteEntry->valueAt, noteEntry->valueSize))
        p.note = MakerNote::in(p.r, noteEntry->valueAt, noteEntry->valueSize, makeOf(p));
    if (p.note) p.noteFrom = p.note->start(), p.noteTo = p.note->start() + p.note->size();
    p.gps = follow(p.ifd0, kGPSTag, "the GPS directory", p.gpsPointer, p.gpsEntries);
    if (p.exif)
        p.interop = follow(*p.exif, kInteropTag, "the interoperability directory", p.interopPointer, p.interopEntries);
    // A camera's own directories, each once, with their values.
    for (const Entry& e : p.ifd0.entries) {
        if (!isCameraDirectoryTag(e.tag) || e.count != 1 || (e.type != 4 && e.type != 13)) continue;
        const auto at = e.number(p.r);
        if (!at || p.walkedAt(*at)) continue;
        if (auto d = soundDirectoryAt(p.r, *at)) {
            p.walked.emplace_back(*at, "a camera directory");
            p.cameraDirectories.push_back({e.tag, std::move(*d)});
        }
    }
    p.thumbnailLoops = p.ifd0.nextAt && p.ifd0.next && p.walkedAt(p.ifd0.next);
    // A pointer readers follow from a directory other than its own (an EXIF
    // pointer inside the interoperability directory) leads back into what
    // was walked, or to what a result does not keep: it goes, in any
    // directory. So does a value a writer pointed into the header, which a
    // result writes anew.
    using Place = ExifBlock::Place;
    auto screen = [&](const Directory& d, Place place, const char* name) {
        for (const Entry& e : d.entries) {
            const bool own = (place == Place::IFD0 && (e.tag == kExifTag || e.tag == kGPSTag || e.tag == kSubIFDsTag ||
                                                       isCameraDirectoryTag(e.tag))) ||
                             (place == Place::Exif && e.tag == kInteropTag);
            char tag[8];
            std::snprintf(tag, sizeof tag, "0x%04X", e.tag);
            if ((isPointerTag(e.tag) || isCameraDirectoryTag(e.tag)) && !own) {
                const auto at = e.count == 1 ? e.number(p.r) : std::nullopt;
                const char* there = at ? p.walkedAt(*at) : nullptr;
                p.dropped.push_back({place, e.tag});
                p.leftOut.push_back(std::string("pointer ") + tag + " in " + name + " of the result: it leads " +
                                    (there ? std::string("to ") + there + ", already read"
                                           : std::string("to no directory a result keeps")));
            } else if (!e.inlineValue && e.valueSize && e.valueAt < 8 && TIFFDirectories::typeSize(e.type) &&
                       !(place == Place::IFD0 && ExifBlock::isPixelLayoutTag(e.tag))) {
                p.dropped.push_back({place, e.tag});
                p.leftOut.push_back(std::string("value of tag ") + tag + " in " + name +
                                    " of the result: it lies in the block's header");
            }
        }
    };
    if (cameraHeaders) return p;  // a whole file's directories are laid out by what carries them
    if (p.note)
        for (const MakerNote::Pointer& preview : p.note->previewsOutside())
            p.leftOut.push_back("maker's note preview (" + sizeText(preview.length) +
                                ") in the result: it lies outside the EXIF block, so it cannot come along");
    screen(p.ifd0, Place::IFD0, "the first directory");
    if (p.exif) screen(*p.exif, Place::Exif, "the EXIF directory");
    if (p.interop) screen(*p.interop, Place::Interop, "the interoperability directory");
    if (p.gps) screen(*p.gps, Place::GPS, "the GPS directory");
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

std::optional<MakerNote> noteOf(const Parsed& p) { return p.note; }

// A DNG's tags of the camera that took the photo: UniqueCameraModel,
// LocalizedCameraModel, CameraSerialNumber, LensInfo, DNGPrivateData (which
// holds the maker's note) and OriginalRawFileName.
bool isDNGCameraTag(std::uint16_t tag) {
    return tag == 0xC614 || tag == 0xC615 || tag == 0xC62F || tag == 0xC630 || tag == 0xC634 || tag == 0xC68B;
}
constexpr std::uint16_t kDNGPrivateDataTag = 0xC634;

// Tags of a TIFF or camera RAW file's first directory that describe the
// photograph and its camera, and EXIF tags a camera wrote there (TIFF/EP):
// the software that processed it (ProcessingSoftware, 0x000B) and its related
// image's format and size (0x1000 to 0x1002) among them.
bool isCarriedFileTag(std::uint16_t tag) {
    switch (tag) {
    case 0x000B:
    case 0x1000:
    case 0x1001:
    case 0x1002:
    case 0x010D: case 0x010E: case 0x010F: case 0x0110: case 0x0112: case 0x011A: case 0x011B: case 0x011D:
    case 0x0128: case 0x0131: case 0x0132: case 0x013B: case 0x013C: case 0x8298: case 0x4746: case 0x4749:
    case 0xC4A5:
    case 0xEA1C: return true;
    default: break;
    }
    if (isDNGCameraTag(tag)) return true;
    if (isPointerTag(tag)) return false;              // the block's own pointers are written anew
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

// Lays directories out at the end of `out`, their values behind them, in the
// byte order of `source`, from which values are copied as they are.
class Builder {
public:
    Builder(const ByteReader& source, Bytes& out, std::optional<MakerNote> note)
        : source_(source), out_(out), bigEndian_(source.bigEndian()), note_(std::move(note)) {}

    std::optional<Field> copied(const Entry& e) const {
        if (TIFFDirectories::typeSize(e.type) == 0 || e.count > kMaxOffset) return std::nullopt;
        const auto v = e.value(source_);
        if (!v) return std::nullopt;
        return Field{e.tag, e.type, std::uint32_t(e.count), v->copy(), -1, false, {}};
    }

    Node copiedDirectory(const Directory& d, const std::function<bool(std::uint16_t)>& keep) const {
        Node n;
        for (const Entry& e : d.entries)
            if (!isPointerTag(e.tag) && !isCameraDirectoryTag(e.tag) && e.tag != kMakerNoteTag && keep(e.tag))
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

// The block's directories laid out at the end of `out` in the block's order:
// the first directory's entries that `keep` keeps, then the EXIF, GPS and
// interoperability directories, the maker's note (when `withNote` and it can
// go; else `leftOutNote` names it). Gives where the first lies.
std::optional<std::uint64_t> layOut(const Parsed& p, Bytes& out, const std::function<bool(std::uint16_t)>& keep,
                                    bool withNote, ExifBlock::NoteLeftOut* leftOutNote) {
    std::optional<MakerNote> note = withNote ? noteOf(p) : std::nullopt;
    if (note && !note->canMove(p.header.bigEndian)) {
        if (leftOutNote)
            *leftOutNote = {note->maker() + ", " + sizeText(note->size()), note->whyNot(p.header.bigEndian)};
        note.reset();
    }
    Builder b(p.r, out, note);
    std::vector<Node> nodes(1);
    nodes[0] = b.copiedDirectory(p.ifd0, keep);
    auto all = [](std::uint16_t) { return true; };
    auto pointTo = [&](std::size_t from, std::uint16_t tag, Node node) {
        nodes.push_back(std::move(node));
        nodes[from].fields.push_back({tag, 4, 1, {}, int(nodes.size() - 1), false, {}});
        return nodes.size() - 1;
    };
    if (note && p.noteInIFD0) nodes[0].fields.push_back({kMakerNoteTag, 7, 0, {}, -1, true, {}});
    if (p.exif) {
        const std::size_t exif = pointTo(0, kExifTag, b.copiedDirectory(*p.exif, all));
        if (note && !p.noteInIFD0) nodes[exif].fields.push_back({kMakerNoteTag, 7, 0, {}, -1, true, {}});
        if (p.interop) pointTo(exif, kInteropTag, b.copiedDirectory(*p.interop, all));
    }
    if (p.gps) pointTo(0, kGPSTag, b.copiedDirectory(*p.gps, all));
    for (const Parsed::CameraDirectory& c : p.cameraDirectories) pointTo(0, c.tag, b.copiedDirectory(c.directory, all));
    if (nodes[0].fields.empty()) return std::nullopt;
    return b.write(nodes, 0);
}

Bytes tiffHeader(bool bigEndian) {
    return bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
}

// ----- editing a block where it stands -----

// Whether an entry's value lies past the end of the block (or is larger than
// it): it reads as nothing there, and would read as what a result writes past
// that end (a TIFF result's pixels), or stop a reader's walk of the directory.
bool valuePastBlock(const Entry& e, std::uint64_t blockSize) {
    if (e.inlineValue || TIFFDirectories::typeSize(e.type) == 0) return false;
    return e.valueSize == 0 || e.valueAt + e.valueSize > blockSize;
}

struct Span {
    std::uint64_t from, to;
    bool overlaps(const Span& o) const { return from < o.to && o.from < to; }
};

// A directory's span and its values' spans, each where it lies in the block.
// A value of a type TIFF has none for is read by some readers as its count
// of bytes: those stay too.
void addDirectorySpans(const Parsed& p, const Directory& d, std::vector<Span>& spans) {
    spans.push_back({d.at, d.at + d.size});
    for (const Entry& e : d.entries) {
        const std::uint64_t size = e.valueSize                                             ? e.valueSize
                                   : TIFFDirectories::typeSize(e.type) == 0 && e.count > 4 ? e.count
                                                                                           : 0;
        if (!e.inlineValue && size && p.r.contains(e.valueAt, size)) spans.push_back({e.valueAt, e.valueAt + size});
    }
}

// The spans of the EXIF, GPS and interoperability directories, their values
// and the maker's note (all it reaches), which keep their offsets.
std::vector<Span> structureSpans(const Parsed& p) {
    std::vector<Span> spans;
    for (const auto* d : {&p.exif, &p.gps, &p.interop})
        if (*d) addDirectorySpans(p, **d, spans);
    for (const Parsed::CameraDirectory& c : p.cameraDirectories) addDirectorySpans(p, c.directory, spans);
    if (const auto note = noteOf(p)) spans.push_back({note->readStart(), note->readEnd()});
    return spans;
}

// What the block keeps: the header, its directories, their values, the
// maker's note and all it reaches.
std::vector<Span> keptSpans(const Parsed& p) {
    std::vector<Span> kept = {{0, 8}};
    addDirectorySpans(p, p.ifd0, kept);
    const std::vector<Span> structures = structureSpans(p);
    kept.insert(kept.end(), structures.begin(), structures.end());
    return kept;
}

// The thumbnail's directory, its values and its image, each where it lies
// inside the block and touches nothing kept.
std::vector<Span> thumbnailSpans(const Parsed& p, const std::vector<Span>& kept) {
    std::vector<Span> spans;
    if (!p.ifd0.nextAt || p.ifd0.next == 0 || p.thumbnailLoops) return spans;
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

// Where what is written anew goes: the room the block gave back (the
// cleared thumbnail, first fit, on a word boundary), else its end.
class FreeRoom {
public:
    FreeRoom(Bytes& out, bool bigEndian, std::vector<Span> free)
        : out_(out), bigEndian_(bigEndian), free_(std::move(free)) {}

    std::uint64_t take(std::uint64_t size) {
        for (Span& s : free_) {
            const std::uint64_t from = (s.from + 1) & ~std::uint64_t(1);
            if (from + size <= s.to && from + size <= out_.size()) {
                s.from = from + size;
                return from;
            }
        }
        ByteWriter(out_, bigEndian_).padToEven();
        const std::uint64_t at = out_.size();
        out_.resize(std::size_t(at + size));
        return at;
    }

private:
    Bytes& out_;
    bool bigEndian_;
    std::vector<Span> free_;
};

// The directory at `at` (none: a new one) with the changes made; gives where
// it lies now, or none when there is none to write.
std::optional<std::uint64_t> editDirectory(Bytes& out, bool bigEndian, std::optional<std::uint64_t> at,
                                           const std::vector<ExifBlock::Change>& changes, const std::vector<Span>& kept,
                                           FreeRoom& room, std::uint64_t sourceSize, bool firstDirectory = false) {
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
            if (valuePastBlock(e, sourceSize)) continue;
            Raw raw{e.tag, e.type, std::uint32_t(e.count), {}, {}, 0};
            std::copy_n(out.begin() + std::ptrdiff_t(e.offsetFieldAt), 4, raw.field.begin());
            if (!e.inlineValue && e.valueSize && e.valueAt + e.valueSize <= out.size() &&
                standsAlone(kept, {e.valueAt, e.valueAt + e.valueSize}))
                raw.valueAt = e.valueAt, raw.room = e.valueSize;
            entries.push_back(raw);
        }
        next = firstDirectory ? 0 : std::uint32_t(d->next);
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
                place = room.take(c.value.size());
                std::copy(c.value.begin(), c.value.end(), out.begin() + std::ptrdiff_t(place));
            }
            if (c.placed) {
                const Bytes there = c.placed(place);
                if (there.size() != c.value.size()) continue;  // the room taken stays zeros
                std::copy(there.begin(), there.end(), out.begin() + std::ptrdiff_t(place));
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
        place = room.take(2 + 12 * entries.size() + 4);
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

std::optional<ExifBlock::Read> ExifBlock::read(const ByteReader& block) {
    auto p = parse(block, false);
    if (!p) return std::nullopt;
    Read r;
    r.parsed_ = std::make_shared<const ParsedExifBlock>(std::move(*p));
    return r;
}

bool ExifBlock::Read::bigEndian() const { return parsed_->header.bigEndian; }
const std::vector<TIFFDirectories::Entry>& ExifBlock::Read::firstDirectory() const { return parsed_->ifd0.entries; }
const ByteReader& ExifBlock::Read::bytes() const { return parsed_->r; }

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
        if (!header) continue;
        // Not there, cut short or inside the header; an encoder's directory of no entries is none.
        const auto d = TIFFDirectories::directoryAt(block, header->firstIFD, header->bigTIFF);
        if (!d || d->truncated || header->firstIFD < 8) return block;
    }
    return std::nullopt;
}

namespace {

// A raw entry: its tag, type, count and the 4 bytes of its value or offset.
std::array<std::uint8_t, 12> rawEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field,
                                      bool bigEndian) {
    Bytes bytes;
    ByteWriter w(bytes, bigEndian);
    w.u16(tag), w.u16(type), w.u32(count), w.u32(field);
    std::array<std::uint8_t, 12> raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return raw;
}

Field rawField(std::uint16_t tag, const std::array<std::uint8_t, 12>& raw) {
    return Field{tag, 0, 0, {}, -1, false, raw};
}

// More bytes than this that nothing reaches (a TIFF's pixels before its
// EXIF), and more than the structures take, are padding no result carries:
// the structures are laid out anew where their note can move.
constexpr std::uint64_t kMaxClearedBytes = 16 * 1024;

// A TIFF or camera RAW file's EXIF carried where it stands: the file's bytes
// up to the end of what its structures reach (and a DNG's private data,
// whose note counts from where it lies), what nothing reaches cleared, and
// a first directory of its own at the end. None past kMaxInPlaceBytes;
// `cleared` says how many bytes nothing reaches.
std::optional<Bytes> carriedInPlace(const Parsed& p, std::uint64_t& cleared) {
    std::vector<Span> kept = structureSpans(p);
    if (const Entry* e = p.ifd0.find(kDNGPrivateDataTag);
        e && !e->inlineValue && e->valueSize && p.r.contains(e->valueAt, e->valueSize) && e->valueAt >= 8)
        kept.push_back({e->valueAt, e->valueAt + e->valueSize});
    std::uint64_t end = 8;
    for (const Span& k : kept) end = std::max(end, k.to);
    if (end > ExifBlock::kMaxInPlaceBytes) return std::nullopt;
    const bool big = p.header.bigEndian;
    Bytes out(p.r.data(), p.r.data() + end);
    std::vector<Field> fields;
    std::vector<Field> movedValues;
    for (const Entry& e : p.ifd0.entries) {
        if (!isCarriedFileTag(e.tag) || TIFFDirectories::typeSize(e.type) == 0 || e.count > kMaxOffset) continue;
        if (e.inlineValue) {
            std::array<std::uint8_t, 12> raw{};
            std::copy_n(p.r.data() + e.at, 12, raw.begin());
            fields.push_back(rawField(e.tag, raw));
        } else if (const auto v = e.value(p.r); v && e.valueSize) {
            if (e.valueAt >= 8 && e.valueAt + e.valueSize <= end) {
                // Where it lies already.
                kept.push_back({e.valueAt, e.valueAt + e.valueSize});
                std::array<std::uint8_t, 12> raw{};
                std::copy_n(p.r.data() + e.at, 12, raw.begin());
                fields.push_back(rawField(e.tag, raw));
            } else {
                fields.push_back({e.tag, e.type, std::uint32_t(e.count), v->copy(), -1, false, {}});
            }
        }
    }
    // What nothing reaches (the pixels, the file's own directories) is cleared.
    std::vector<std::uint8_t> reached(std::size_t(end), 0);
    for (const Span& k : kept)
        std::fill(reached.begin() + std::ptrdiff_t(std::min(k.from, end)),
                  reached.begin() + std::ptrdiff_t(std::min(k.to, end)), 1);
    cleared = 0;
    for (std::size_t i = 8; i < out.size(); ++i)
        if (!reached[i]) out[i] = 0, ++cleared;
    const Bytes header = tiffHeader(big);
    std::copy(header.begin(), header.end(), out.begin());
    if (p.exif) fields.push_back(rawField(kExifTag, rawEntry(kExifTag, 4, 1, std::uint32_t(p.exif->at), big)));
    if (p.gps) fields.push_back(rawField(kGPSTag, rawEntry(kGPSTag, 4, 1, std::uint32_t(p.gps->at), big)));
    for (const Parsed::CameraDirectory& c : p.cameraDirectories)
        fields.push_back(rawField(c.tag, rawEntry(c.tag, 4, 1, std::uint32_t(c.directory.at), big)));
    if (fields.empty()) return Bytes();
    std::vector<Node> nodes(1);
    nodes[0].fields = std::move(fields);
    Builder b(p.r, out, std::nullopt);
    const auto first = b.write(nodes, 0);
    if (!first) return Bytes();
    ByteWriter(out, big).patch32(4, std::uint32_t(*first));
    return out;
}

}  // namespace

Bytes ExifBlock::ofTIFFFile(const ByteReader& file, NoteLeftOut* leftOutNote) {
    const auto p = parse(file, true);
    if (!p) return {};
    std::uint64_t cleared = 0;
    auto inPlace = carriedInPlace(*p, cleared);
    const bool padded = inPlace && cleared > kMaxClearedBytes && cleared > inPlace->size() - cleared;
    if (inPlace && !padded) return std::move(*inPlace);
    Bytes out = tiffHeader(p->header.bigEndian);
    NoteLeftOut left;
    const auto first = layOut(*p, out, isCarriedFileTag, true, &left);
    // Padding is kept where the note could go nowhere else.
    if (inPlace && (!first || !left.name.empty())) return std::move(*inPlace);
    if (leftOutNote) *leftOutNote = left;
    if (!first) return {};
    ByteWriter(out, p->header.bigEndian).patch32(4, std::uint32_t(*first));
    return out;
}

std::vector<std::string> ExifBlock::pointersLeftOut(const ByteReader& block, bool wholeFile) {
    const auto p = parse(block, wholeFile);
    return p ? p->leftOut : std::vector<std::string>();
}

std::vector<std::string> ExifBlock::pointersLeftOut(const Read& block) { return block.parsed_->leftOut; }

std::optional<MakerNote> ExifBlock::makerNote(const ByteReader& block) {
    const auto p = parse(block, false);
    return p ? noteOf(*p) : std::nullopt;
}

bool ExifBlock::isPixelLayoutTag(std::uint16_t tag) {
    if (isDNGCameraTag(tag)) return false;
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

std::optional<ExifBlock::Change> ExifBlock::dngMakerNote(const ByteReader& block, NoteLeftOut* leftOutNote) {
    const auto r = read(block);
    return r ? dngMakerNote(*r, leftOutNote) : std::nullopt;
}

std::optional<ExifBlock::Change> ExifBlock::dngMakerNote(const Read& block, NoteLeftOut* leftOutNote) {
    const ParsedExifBlock* p = block.parsed_.get();
    if (p->note || p->noteLoops || p->exifPointer == Parsed::Pointer::Loops) return std::nullopt;
    const Entry* e = p->ifd0.find(kDNGPrivateDataTag);
    const auto data = e && !e->inlineValue ? e->value(p->r) : std::nullopt;
    const auto kept = data ? MakerNote::inDNGPrivateData(*data) : std::nullopt;
    if (!kept) return std::nullopt;
    const std::string make = makeOf(*p);
    const bool big = p->header.bigEndian;
    std::string why, maker;
    // Tried where it stood in the camera's file, so a note that cannot go says so before any write.
    if (MakerNote::fromDNG(*kept, make, kept->originalAt, big, &why, &maker).empty()) {
        if (leftOutNote) *leftOutNote = {maker + ", " + sizeText(kept->bytes.size()), why};
        return std::nullopt;
    }
    Change c = undefined(Place::Exif, kMakerNoteTag, kept->bytes.copy());
    c.placed = [note = kept->bytes.copy(), stoodAt = kept->originalAt, noteBig = kept->bigEndian, make,
                big](std::uint64_t at) {
        return MakerNote::fromDNG({ByteReader(note, noteBig), noteBig, stoodAt}, make, at, big);
    };
    return c;
}

Bytes ExifBlock::edited(const Bytes& block, const std::vector<Change>& changes, Room room) {
    const auto r = read(ByteReader(block));
    return r ? edited(*r, changes, room) : Bytes();
}

Bytes ExifBlock::edited(const Read& block, const std::vector<Change>& changes, Room room) {
    const ParsedExifBlock* p = block.parsed_.get();
    const std::uint64_t blockSize = p->r.size();
    const bool big = p->header.bigEndian;
    Bytes out = p->r.copy();
    ByteWriter w(out, big);
    // The thumbnail goes, its bytes cleared.
    const std::vector<Span> kept = keptSpans(*p);
    const std::vector<Span> thumbnail = thumbnailSpans(*p, kept);
    for (const Span& s : thumbnail)
        std::fill(out.begin() + std::ptrdiff_t(s.from), out.begin() + std::ptrdiff_t(s.to), 0);
    // The first directory leads to no thumbnail; where its link lies over
    // another kept structure (a damaged count), that is left as it is, and a
    // first directory written anew links to none.
    if (p->ifd0.nextAt && std::none_of(kept.begin(), kept.end(), [&](const Span& k) {
            return !(k.from == p->ifd0.at && k.to == p->ifd0.at + p->ifd0.size) &&
                   k.overlaps({p->ifd0.nextAt, p->ifd0.nextAt + 4});
        }))
        w.patch32(p->ifd0.nextAt, 0);
    // Past the last byte anything reaches: the thumbnail and a camera's
    // padding, given back when nothing but zeros is left there (or always,
    // when the block must be as small as it can be while it stays).
    std::uint64_t keptEnd = 0;
    for (const Span& s : kept) keptEnd = std::max(keptEnd, s.to);
    if (keptEnd < out.size() && (room == Room::Compact || std::all_of(out.begin() + std::ptrdiff_t(keptEnd), out.end(),
                                                                      [](std::uint8_t b) { return b == 0; })))
        out.resize(std::size_t(keptEnd));
    // A directory whose next pointer the block cut off gets its room back
    // before anything is written past the block's end.
    for (const Directory* d :
         {&p->ifd0, p->exif ? &*p->exif : nullptr, p->gps ? &*p->gps : nullptr, p->interop ? &*p->interop : nullptr})
        if (d && !d->truncated && !d->nextAt && out.size() < d->at + d->size + 4)
            out.resize(std::size_t(d->at + d->size + 4));
    // A preview of the maker's note that lies outside the block cannot come
    // along: its pointer goes, so no reader takes other bytes for it.
    if (p->note)
        for (const MakerNote::Pointer& preview : p->note->previewsOutside()) {
            ByteWriter pw(out, preview.bigEndian);
            pw.patch32(preview.offsetAt, 0);
            if (preview.lengthBytes == 2)
                pw.patch16(preview.lengthAt, 0);
            else
                pw.patch32(preview.lengthAt, 0);
        }
    std::vector<Span> free;
    for (const Span& s : thumbnail)
        if (s.to <= out.size()) free.push_back(s);
    std::sort(free.begin(), free.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    FreeRoom allocator(out, big, std::move(free));

    std::optional<std::uint64_t> exifAt = p->exif ? std::optional<std::uint64_t>(p->exif->at) : std::nullopt;
    std::optional<std::uint64_t> interopAt = p->interop ? std::optional<std::uint64_t>(p->interop->at) : std::nullopt;
    std::vector<Change> exifChanges = changesAt(changes, Place::Exif);
    std::vector<Change> ifd0Changes = changesAt(changes, Place::IFD0);
    std::vector<Change> interopChanges = changesAt(changes, Place::Interop);
    std::vector<Change> gpsChanges = changesAt(changes, Place::GPS);
    for (const Parsed::Dropped& d : p->dropped) {
        auto& list = d.place == Place::IFD0   ? ifd0Changes
                     : d.place == Place::Exif ? exifChanges
                     : d.place == Place::GPS  ? gpsChanges
                                              : interopChanges;
        list.insert(list.begin(), removed(d.place, d.tag));
    }
    // A pointer back to a directory already walked goes (readers would take
    // that directory's values as this one's, or its old place once it
    // moves), and so does one that leads to no directory that can be read:
    // every entry of its tag with it. Of a repeated pointer, the one followed
    // is written again alone.
    using Pointer = Parsed::Pointer;
    auto dropEntries = [](Pointer pointer, int entries, Place place, std::uint16_t tag, std::vector<Change>& list) {
        const bool goes = pointer == Pointer::Loops || pointer == Pointer::Unread;
        if (goes || (pointer == Pointer::Followed && entries > 1))
            for (int k = 0; k < entries; ++k) list.insert(list.begin(), removed(place, tag));
    };
    dropEntries(p->exifPointer, p->exifEntries, Place::IFD0, kExifTag, ifd0Changes);
    dropEntries(p->gpsPointer, p->gpsEntries, Place::IFD0, kGPSTag, ifd0Changes);
    dropEntries(p->interopPointer, p->interopEntries, Place::Exif, kInteropTag, exifChanges);
    if (p->noteLoops)
        (p->noteInIFD0 ? ifd0Changes : exifChanges)
            .insert((p->noteInIFD0 ? ifd0Changes : exifChanges).begin(),
                    removed(p->noteInIFD0 ? Place::IFD0 : Place::Exif, kMakerNoteTag));
    if (interopAt) {
        const auto moved = editDirectory(out, big, interopAt, interopChanges, kept, allocator, blockSize);
        if (!moved) return {};
        if (*moved != *interopAt || p->interopEntries > 1)
            exifChanges.push_back(longs(Place::Exif, kInteropTag, {std::uint32_t(*moved)}, big));
    }
    const auto exif = editDirectory(out, big, exifAt, exifChanges, kept, allocator, blockSize);
    if (exifAt && !exif) return {};
    if (exif && (exif != exifAt || p->exifEntries > 1))
        ifd0Changes.push_back(longs(Place::IFD0, kExifTag, {std::uint32_t(*exif)}, big));
    if (p->gps) {
        // GPS is edited only to drop entries that cannot be read.
        std::optional<std::uint64_t> gps = p->gps->at;
        if (!gpsChanges.empty() || std::any_of(p->gps->entries.begin(), p->gps->entries.end(),
                                               [&](const Entry& e) { return valuePastBlock(e, blockSize); }))
            gps = editDirectory(out, big, gps, gpsChanges, kept, allocator, blockSize);
        if (!gps) return {};
        if (*gps != p->gps->at || p->gpsEntries > 1)
            ifd0Changes.push_back(longs(Place::IFD0, kGPSTag, {std::uint32_t(*gps)}, big));
    }
    const auto ifd0 = editDirectory(out, big, p->ifd0.at, ifd0Changes, kept, allocator, blockSize, true);
    if (!ifd0) return {};
    w.patch32(4, std::uint32_t(*ifd0));
    return out;
}

Bytes ExifBlock::laidOutAnew(const Bytes& block, NoteLeftOut* leftOutNote) {
    const auto p = parse(ByteReader(block), false);
    if (!p) return {};
    NoteLeftOut left;
    Bytes out = tiffHeader(p->header.bigEndian);
    const auto first = layOut(
        *p, out, [](std::uint16_t) { return true; }, true, &left);
    if (!left.name.empty()) {
        if (leftOutNote) *leftOutNote = left;
        return {};
    }
    if (!first) return {};
    ByteWriter(out, p->header.bigEndian).patch32(4, std::uint32_t(*first));
    return out;
}

Bytes ExifBlock::withoutMakerNote(const Bytes& block) {
    const auto p = parse(ByteReader(block), false);
    if (!p) return {};
    Bytes out = tiffHeader(p->header.bigEndian);
    const auto first = layOut(
        *p, out, [](std::uint16_t) { return true; }, false, nullptr);
    if (!first) return {};
    ByteWriter(out, p->header.bigEndian).patch32(4, std::uint32_t(*first));
    return out;
}

namespace {

// Values of the first directory that are streams of bytes whatever type a
// writer declared (an IPTC record as LONGs): never turned.
bool isByteStreamTag(std::uint16_t tag) {
    return tag == TIFFDirectories::kXMPTag || tag == TIFFDirectories::kIPTCTag || tag == TIFFDirectories::kICCTag ||
           tag == TIFFDirectories::kPhotoshopTag;
}

// Whether two IPTC records hold the same data sets, whatever their padding.
bool sameRecord(const ByteReader& a, const ByteReader& b) {
    const auto x = IIMRecord::walk(a).dataSets, y = IIMRecord::walk(b).dataSets;
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& s, const auto& t) {
               return s.record == t.record && s.number == t.number && s.value.text() == t.value.text();
           });
}

}  // namespace

Bytes ExifBlock::carriedIntoTIFF(const EncodedTIFF& file, const Bytes& tagged, const Bytes& block, std::string* why,
                                 std::string* iptcLeftOut) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return Bytes();
    };
    const auto tagsHeader = TIFFDirectories::header(ByteReader(tagged));
    if (!tagsHeader || tagsHeader->bigTIFF) return fail("the encoded file's directory cannot be read");
    const ByteReader tags(tagged, tagsHeader->bigEndian);
    const auto tagsDirectory = soundDirectoryAt(tags, tagsHeader->firstIFD);
    if (!tagsDirectory) return fail("the encoded file's directory cannot be read");
    std::optional<Parsed> source;
    if (!block.empty()) {
        source = parse(ByteReader(block), false);
        if (!source) return fail("its directories cannot be read");
    }
    const bool big = source ? source->header.bigEndian : tagsHeader->bigEndian;

    // The block as it stands, then the pixels (the encoder's, or turned into
    // the block's order, or packed as the result's), then the first
    // directory. The room is taken once: what the pixels do not fill is never
    // touched, so it costs no memory.
    const bool turn = file.bigEndian() != big || file.packsAnew();
    const std::uint64_t pixels = file.pixelBytes();
    const std::uint64_t room = 8 + block.size() + tagged.size() + (turn ? 2 * pixels : pixels) +
                               16 * std::uint64_t(file.strips().size()) + 65536;
    Bytes out;
    out.reserve(std::size_t(std::min<std::uint64_t>(room, kMaxOffset + 1)));
    const Bytes header = tiffHeader(big);
    out.insert(out.end(), header.begin(), header.end());
    if (source) out.insert(out.end(), block.begin() + 8, block.end());
    ByteWriter w(out, big);
    std::vector<EncodedTIFF::Strip> placed;
    if (turn) {
        std::string said;
        if (!TIFFByteOrder::turnStrips(file, big, out, placed, &said))
            return fail("the encoded file cannot be turned into its byte order: " + said);
    } else {
        for (const EncodedTIFF::Strip& s : file.strips()) {
            w.padToEven();
            const std::size_t at = out.size();
            out.resize(at + std::size_t(s.size));
            if (!file.readBytes(s.offset, s.size, out.data() + at))
                return fail("the encoded file's pixels cannot be read");
            placed.push_back({at, s.size});
        }
    }
    if (out.size() > kMaxOffset) return fail("the file would pass 4 GB");
    Bytes stripOffsets, stripSizes;
    ByteWriter offsetsOut(stripOffsets, big), sizesOut(stripSizes, big);
    for (const EncodedTIFF::Strip& s : placed) {
        offsetsOut.u32(std::uint32_t(s.offset));
        sizesOut.u32(std::uint32_t(s.size));
    }

    std::vector<Field> fields;
    auto has = [&](std::uint16_t tag) {
        return std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.tag == tag; });
    };
    if (source) {
        // The block's IPTC record, kept in its first directory (as a camera or
        // an agency's program writes it), where the file holds none of its own:
        // a TIFF keeps one record, in its first directory. The same record as
        // the file's is no second one; another cannot go where the file's
        // stands, and is said.
        bool blockIPTC = false;
        if (const Entry* e = source->ifd0.find(TIFFDirectories::kIPTCTag);
            e && !e->inlineValue && e->valueSize && e->valueAt >= 8 && source->r.contains(e->valueAt, e->valueSize)) {
            const Entry* own = tagsDirectory->find(TIFFDirectories::kIPTCTag);
            const auto ownValue = own ? own->value(tags) : std::nullopt;
            if (!ownValue) {
                blockIPTC = true;
            } else if (!sameRecord(*ownValue, *e->value(source->r)) && iptcLeftOut) {
                *iptcLeftOut = "the IPTC record in its EXIF block (" + sizeText(e->valueSize) +
                               ") is left out of the result: a TIFF file keeps one record, and it keeps the photo's "
                               "other";
            }
        }
        // The block's descriptive tags, pointing at their values where they
        // stand, its maker's note where TIFF/EP keeps it and a camera's own
        // directories; not its resolution (the encoder states the program's),
        // nor its copies of a profile or Photoshop resources, which belong to the
        // source's pixels and file, nor a value read from its header.
        for (const Entry& e : source->ifd0.entries) {
            if (isPixelLayoutTag(e.tag) || isPointerTag(e.tag) ||
                (isByteStreamTag(e.tag) && !(e.tag == TIFFDirectories::kIPTCTag && blockIPTC)) || e.tag == 0x011A ||
                e.tag == 0x011B || e.tag == 0x0128)
                continue;
            if (e.tag == kMakerNoteTag && !source->noteInIFD0) continue;
            if (isCameraDirectoryTag(e.tag) &&
                std::none_of(source->cameraDirectories.begin(), source->cameraDirectories.end(),
                             [&](const Parsed::CameraDirectory& c) { return c.tag == e.tag; }))
                continue;
            if (!e.inlineValue && !(e.valueSize && e.valueAt >= 8 && source->r.contains(e.valueAt, e.valueSize)))
                continue;
            std::array<std::uint8_t, 12> raw{};
            std::copy_n(block.begin() + std::ptrdiff_t(e.at), 12, raw.begin());
            fields.push_back(rawField(e.tag, raw));
        }
    }
    // The encoder's tags, as the tagging library left them, in the result's
    // order: its time of writing is not the photo's, nor its turn where the
    // block says one, and the strips are where they landed.
    for (const Entry& e : tagsDirectory->entries) {
        if (isPointerTag(e.tag) || e.tag == 0x0111 || e.tag == 0x0117 || (source && e.tag == 0x0112) ||
            e.tag == 0x0132 || e.tag == kMakerNoteTag || has(e.tag) || TIFFDirectories::typeSize(e.type) == 0 ||
            e.count > kMaxOffset)
            continue;
        const auto v = e.value(tags);
        if (!v) continue;
        Field f{e.tag, e.type, std::uint32_t(e.count), v->copy(), -1, false, {}};
        if (tagsHeader->bigEndian != big && !isByteStreamTag(e.tag))
            TIFFDirectories::swapValue(f.value.data(), f.value.size(), e.type);
        fields.push_back(std::move(f));
    }
    fields.push_back({0x0111, 4, std::uint32_t(placed.size()), std::move(stripOffsets), -1, false, {}});
    fields.push_back({0x0117, 4, std::uint32_t(placed.size()), std::move(stripSizes), -1, false, {}});
    if (source && source->exif)
        fields.push_back(rawField(kExifTag, rawEntry(kExifTag, 4, 1, std::uint32_t(source->exif->at), big)));
    if (source && source->gps)
        fields.push_back(rawField(kGPSTag, rawEntry(kGPSTag, 4, 1, std::uint32_t(source->gps->at), big)));
    std::vector<Node> nodes(1);
    nodes[0].fields = std::move(fields);
    const ByteReader values = source ? source->r : ByteReader(nullptr, 0, big);
    Builder b(values, out, std::nullopt);
    const auto first = b.write(nodes, 0);
    if (!first) return fail("the file would pass 4 GB");
    w.patch32(4, std::uint32_t(*first));
    return out;
}

}  // namespace vx
