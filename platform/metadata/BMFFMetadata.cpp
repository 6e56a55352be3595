/*
 * Collects the metadata of a photo kept in boxes: whether it has an item box, its XMP packet, and
 * Canon's EXIF. Canon spreads its EXIF over four boxes, each a TIFF structure of its own; these
 * are parsed, copied into a small tree of nodes and written out as one TIFF block with new
 * offsets. Parts that cannot be carried over are named in leftOut, and the rest is still returned.
 * Values are copied as raw bytes, so the whole block has to keep one byte order.
 */
#include "platform/metadata/BMFFMetadata.h"

#include "platform/metadata/BMFFBoxes.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/SizeText.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace vx {

namespace {

using Directory = TIFFDirectories::Directory;
using Entry = TIFFDirectories::Entry;

constexpr BMFFBoxes::UUID kCanonBox = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                       0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
constexpr BMFFBoxes::UUID kXMPBox = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                     0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

constexpr std::uint16_t kExifTag = TIFFDirectories::kExifTag, kGPSTag = TIFFDirectories::kGPSTag,
                        kInteropTag = TIFFDirectories::kInteropTag, kMakerNoteTag = TIFFDirectories::kMakerNoteTag;

// What each of Canon's boxes holds, as a line names it when it is left out.
struct Part {
    const char* box;
    const char* leftOut;  // the start of the line
};
// The texts start the lines pushed to leftOut, and the box name is the type searched for inside
// Canon's box.
constexpr Part kFirst{"CMT1", "EXIF directories keep no first directory (IFD0)"};
constexpr Part kExif{"CMT2", "EXIF directories keep no EXIF directory"};
constexpr Part kNote{"CMT3", "maker's note (Canon) is left out"};
constexpr Part kGPS{"CMT4", "EXIF directories keep no GPS directory"};

// A box's TIFF structure: its bytes in their order and its one directory.
struct Structure {
    ByteReader bytes;
    Directory directory;
};

// Returns the box's first directory, or nothing with the reason in `why`. A directory that is cut
// short or empty counts as unreadable, so callers can rely on at least one entry.
std::optional<Structure> structureOf(const ByteReader& payload, TIFFDirectories::Kind kind, std::string& why) {
    const auto header = TIFFDirectories::header(payload);
    if (!header || header->bigTIFF || header->magic != 42) {
        why = "holds no TIFF header";
        return std::nullopt;
    }
    Structure s;
    // The payload is read in the order its own header states; offsets in the directory count from
    // the payload's start.
    s.bytes = payload.inOrder(header->bigEndian);
    auto directory =
        header->firstIFD >= 8 ? TIFFDirectories::directoryAt(s.bytes, header->firstIFD, false, kind) : std::nullopt;
    if (!directory || directory->truncated) {
        why = "holds no directory that can be read";
        return std::nullopt;
    }
    if (directory->entries.empty()) {
        why = "holds a directory of no entries";
        return std::nullopt;
    }
    s.directory = std::move(*directory);
    return s;
}

// A directory entry as it is written: its value's bytes as the box held
// them, or a directory it points to, or the maker's note.
struct Field {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    Bytes value;
    // An index into the node list rather than a pointer, because that vector grows while the tree
    // is built. With -1 the field carries its own value.
    int child = -1;  // the node it points to (a directory, or the note)
    bool note = false;
};
struct Node {
    std::vector<Field> fields;
};

std::string hexTag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", tag);
    return text;
}

// The directory's entries that `keep` keeps, their values copied; a tag whose
// value lies outside the box goes, and is named in `outside`. An entry of a
// type TIFF has none for holds no value a reader takes.
template <class Keep>
Node copied(const Structure& s, const Directory& d, Keep&& keep, std::vector<std::uint16_t>& outside) {
    Node n;
    for (const Entry& e : d.entries) {
        if (!keep(e.tag) || TIFFDirectories::typeSize(e.type) == 0) continue;
        // The value is fetched through the box's reader, whether it sits in the entry or elsewhere
        // in the box. The copy frees the node from the old offsets, which mean nothing in the new
        // block.
        const auto value = e.value(s.bytes);
        if (!value || e.count > 0xFFFFFFFFu) {
            outside.push_back(e.tag);
            continue;
        }
        n.fields.push_back({e.tag, e.type, std::uint32_t(e.count), value->copy(), -1, false});
    }
    return n;
}

// Directories laid out behind a TIFF header, each with its values behind it.
class Layout {
public:
    // The writer appends to the same buffer, so out_.size() is the offset of whatever comes next.
    // Offsets count from the buffer's start, which is why the TIFF header must already be there at
    // byte 0.
    Layout(Bytes& out, bool bigEndian) : out_(out), w_(out, bigEndian) {}

    // Writes a node and, depth first, those it points to, and returns its offset. The entries go
    // out first with an empty value slot that is filled once each value's place is known. With 3
    // entries at offset 8, the entries start at 10, 22 and 34, the next-directory link is at 46,
    // and values begin at 50. The recursion ends because a node only points to nodes added after
    // it.
    std::uint32_t write(std::vector<Node>& nodes, std::size_t index) {
        w_.padToEven();
        const std::uint64_t at = out_.size();
        // A copy: writing a child may grow `nodes`' elements' storage.
        const std::vector<Field> fields = nodes[index].fields;
        w_.u16(std::uint16_t(fields.size()));
        for (const Field& f : fields) {
            w_.u16(f.tag), w_.u16(f.type), w_.u32(f.count);
            w_.u32(0);
        }
        w_.u32(0);  // no next directory
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const Field& f = fields[k];
            // Skips the 2-byte entry count; an entry is 12 bytes: tag 2, type 2, count 4, value or
            // offset 4.
            const std::uint64_t entry = at + 2 + 12 * k;
            if (f.child >= 0) {
                // The size is taken right after the child returns, before anything else is
                // appended: a note at 200 with the buffer then at 950 has a count of 750.
                const std::uint32_t child = write(nodes, std::size_t(f.child));
                // The note's count is the bytes of its directory and values.
                if (f.note) w_.patch32(entry + 4, std::uint32_t(out_.size() - child));
                w_.patch32(entry + 8, child);
            } else if (f.value.size() <= 4) {
                // TIFF keeps a value of up to 4 bytes in the entry itself, from the left; unused
                // bytes stay the zeros written above.
                std::copy(f.value.begin(), f.value.end(), out_.begin() + std::ptrdiff_t(entry + 8));
            } else {
                // TIFF wants values to start at even offsets.
                w_.padToEven();
                w_.patch32(entry + 8, std::uint32_t(out_.size()));
                w_.bytes(f.value.data(), f.value.size());
            }
        }
        return std::uint32_t(at);
    }

private:
    Bytes& out_;
    ByteWriter w_;
};

// The four boxes' structures as one EXIF block.
Bytes exifBlockOf(const BMFFBoxes::Walk& walk, std::vector<std::string>& leftOut) {
    struct Found {
        const Part* part;
        TIFFDirectories::Kind kind;
        std::optional<Structure> structure;
    };
    // The order matters: the first structure that parses sets the byte order of the block, and the
    // bindings below unpack the boxes in this order.
    Found found[] = {{&kFirst, TIFFDirectories::Kind::Chain, {}},
                     {&kExif, TIFFDirectories::Kind::Exif, {}},
                     {&kNote, TIFFDirectories::Kind::Other, {}},
                     {&kGPS, TIFFDirectories::Kind::GPS, {}}};
    std::optional<bool> bigEndian;
    for (Found& f : found) {
        const auto box = BMFFBoxes::find(walk, f.part->box);
        if (!box) continue;
        std::string why;
        if (box->payload.size() > BMFFMetadata::kMaxBlockBytes)
            why = "is larger than " + sizeText(BMFFMetadata::kMaxBlockBytes, true);
        else
            f.structure = structureOf(box->payload, f.kind, why);
        // One byte order for the block: the first box's.
        if (f.structure && bigEndian && f.structure->bytes.bigEndian() != *bigEndian) {
            // Values are copied without swapping, so a part in the other order would read wrongly
            // in the block; it is dropped whole.
            f.structure.reset();
            why = "is in the other byte order than the first";
        }
        if (f.structure && !bigEndian) bigEndian = f.structure->bytes.bigEndian();
        // A box that is absent was skipped above and leaves no line; only one that is there but
        // unusable does.
        if (!why.empty()) leftOut.push_back(std::string(f.part->leftOut) + ": its box " + f.part->box + " " + why);
    }
    if (!bigEndian) return {};
    const auto& [first, exif, note, gps] = found;

    // The root exists even without a CMT1 box, so that the EXIF and GPS pointers have a directory
    // to stand in.
    std::vector<Node> nodes(1);
    std::optional<std::size_t> noteNode;
    auto say = [&](const Part& part, const std::vector<std::uint16_t>& outside) {
        if (outside.empty()) return;
        std::string tags;
        // Names at most 8 tags: with 10 left out, the line gives the number 10, eight tags and an
        // ellipsis.
        for (std::size_t i = 0; i < outside.size() && i < 8; ++i) tags += (i ? ", " : "") + hexTag(outside[i]);
        if (outside.size() > 8) tags += ", ...";
        const bool noteBox = &part == &kNote;
        leftOut.push_back(std::string(noteBox ? "maker's note (Canon)" : "EXIF directories") + " keep" +
                          (noteBox ? "s " : " ") + std::to_string(outside.size()) + " tag" +
                          (outside.size() == 1 ? "" : "s") + " of box " + part.box + " out (" + tags +
                          "): " + (outside.size() == 1 ? "its value lies" : "their values lie") + " outside the box");
    };
    auto pointTo = [&](std::size_t from, std::uint16_t tag, Node node, bool isNote = false) {
        // The node is appended before its parent is looked up, since growing the vector may move
        // the parent.
        nodes.push_back(std::move(node));
        // Type 4 is a 32-bit offset with a count of 1. The maker's note is type 7, raw bytes, and
        // its count is replaced by its real size when it is written.
        nodes[from].fields.push_back({tag, std::uint16_t(isNote ? 7 : 4), 1, {}, int(nodes.size() - 1), isNote});
    };
    // Old pointers hold offsets into their own box and would lead astray in the block. pointTo
    // adds new ones for the directories that are carried over; sub-directories are not.
    auto notPointer = [](std::uint16_t tag) {
        return tag != kExifTag && tag != kGPSTag && tag != kInteropTag && tag != TIFFDirectories::kSubIFDsTag;
    };
    std::vector<std::uint16_t> outside;
    if (first.structure) {
        nodes[0] = copied(*first.structure, first.structure->directory, notPointer, outside);
        say(kFirst, outside);
    }
    if (exif.structure) {
        outside.clear();
        // A maker's note inside this box is skipped as well, so that the one from CMT3 is the only
        // entry with that tag.
        Node directory = copied(
            *exif.structure, exif.structure->directory,
            [&](std::uint16_t tag) { return notPointer(tag) && tag != kMakerNoteTag; }, outside);
        say(kExif, outside);
        pointTo(0, kExifTag, std::move(directory));
        // Kept now because the interoperability directory may be appended next, after which the
        // last index is no longer the EXIF node.
        const std::size_t exifNode = nodes.size() - 1;
        // Its interoperability directory, where the box's own pointer leads.
        const Entry* pointer = exif.structure->directory.find(kInteropTag);
        const auto at = pointer && pointer->count == 1 ? pointer->number(exif.structure->bytes) : std::nullopt;
        if (pointer) {
            // An offset below 8 would point into the TIFF header, and one equal to the EXIF
            // directory's own position would copy that directory into itself.
            const auto interop = at && *at >= 8 && *at != exif.structure->directory.at
                                     ? TIFFDirectories::directoryAt(exif.structure->bytes, *at, false)
                                     : std::nullopt;
            if (interop && !interop->truncated && !interop->entries.empty()) {
                outside.clear();
                Node node = copied(*exif.structure, *interop, notPointer, outside);
                say(kExif, outside);
                pointTo(exifNode, kInteropTag, std::move(node));
            } else {
                leftOut.push_back(
                    "EXIF directories keep no interoperability directory: the pointer of box CMT2 "
                    "leads to none that can be read");
            }
        }
        if (note.structure) {
            outside.clear();
            // Every tag is kept, also those that serve as pointers elsewhere, because a maker's
            // note gives tag numbers its own meaning.
            Node notes = copied(
                *note.structure, note.structure->directory, [](std::uint16_t) { return true; }, outside);
            say(kNote, outside);
            pointTo(exifNode, kMakerNoteTag, std::move(notes), true);
            noteNode = nodes.size() - 1;
        }
    } else if (note.structure) {
        leftOut.push_back(std::string(kNote.leftOut) + ": its box " + kNote.box +
                          " has no EXIF directory to stand in (box CMT2)");
    }
    if (gps.structure) {
        outside.clear();
        Node directory = copied(*gps.structure, gps.structure->directory, notPointer, outside);
        say(kGPS, outside);
        pointTo(0, kGPSTag, std::move(directory));
    }
    // Entries in the order of their tags, the note's as Canon wrote them.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!noteNode || i != *noteNode)
            std::stable_sort(nodes[i].fields.begin(), nodes[i].fields.end(),
                             [](const Field& a, const Field& b) { return a.tag < b.tag; });
    if (nodes[0].fields.empty()) return {};
    // Byte order mark, the number 42 and the first directory's offset, 8. The header is itself 8
    // bytes long, so the root written next lands exactly there.
    Bytes out = *bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    Layout(out, *bigEndian).write(nodes, 0);
    return out;
}

// Whether a box's bytes hold an XMP packet.
bool holdsPacket(std::string_view text) {
    return text.find("<x:xmpmeta") != std::string_view::npos || text.find("<rdf:RDF") != std::string_view::npos;
}

// "metadata is left out from byte 1234 on: box "moov" states ..."
std::string damageLine(const BMFFBoxes::Walk& walk, const ByteReader& span, const ByteReader& file) {
    // The walk counts from the start of its own span, the line from the start of the file: a span
    // at 1000 with damage at 234 gives byte 1234.
    const std::uint64_t base = span.offsetIn(file).value_or(0);
    return "metadata is left out from byte " + std::to_string(base + walk.damageAt) + " on: " + walk.damage;
}

}  // namespace

// Goes down level by level, from the file to "moov" to Canon's box, and returns early with what it
// has when a level is absent. Bytes that do not open like such a file give an empty result without
// any line in leftOut.
BMFFMetadata::Read BMFFMetadata::read(const ByteReader& file) {
    Read read;
    if (!BMFFBoxes::isBMFF(file)) return read;
    const BMFFBoxes::Walk top = BMFFBoxes::children(file);
    // A file cut short in its pixel data ("mdat") costs no metadata.
    if (!top.damage.empty() && top.damagedType != "mdat") read.leftOut.push_back(damageLine(top, file, file));
    read.items = BMFFBoxes::find(top, "meta").has_value();
    if (const auto xmp = BMFFBoxes::find(top, "uuid", &kXMPBox)) {
        read.xmpBox = true;
        const std::string_view text = xmp->payload.text();
        // An empty box sets xmpBox but adds no line; only content without a packet is reported.
        if (holdsPacket(text))
            read.xmpPacket = std::string(text);
        else if (!xmp->payload.empty())
            read.leftOut.push_back("XMP packet is left out: its box holds no packet");
    }
    const auto movie = BMFFBoxes::find(top, "moov");
    if (!movie) return read;
    const BMFFBoxes::Walk inMovie = BMFFBoxes::children(movie->payload);
    const auto canon = BMFFBoxes::find(inMovie, "uuid", &kCanonBox);
    // Damage in the movie is reported only if Canon's box was not found before it; when it was,
    // the box had been read whole and nothing used here is lost.
    if (!inMovie.damage.empty() && !canon) read.leftOut.push_back(damageLine(inMovie, movie->payload, file));
    if (!canon) return read;
    read.canonBox = true;
    const BMFFBoxes::Walk inCanon = BMFFBoxes::children(canon->payload);
    // The parts standing before the damage are still used, so this adds a line and goes on.
    if (!inCanon.damage.empty()) read.leftOut.push_back(damageLine(inCanon, canon->payload, file));
    read.exifBlock = exifBlockOf(inCanon, read.leftOut);
    return read;
}

}  // namespace vx
