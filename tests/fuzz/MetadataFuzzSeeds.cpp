/*
 * Builds small sample files in memory, each carrying photo metadata in a container such as JPEG,
 * PNG, WebP, TIFF, PSD, CR3 or CRW, as the starting inputs of a fuzzer. Everything is written
 * through one appending writer, which notes in the seed where numbers and metadata blocks lie
 * while it writes the bytes. Lengths and offsets go in as zeros first and are patched once what
 * they measure has been written. Directory trees are built in memory, then laid out behind a TIFF
 * header by a recursive writer. PNG checksums come last, since they cover patched bytes. The same
 * encoders also give plain images without the metadata.
 */
#include "fuzz/MetadataFuzzSeeds.h"

#include <jpeglib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace fuzz {

namespace {

// The pixel buffer, the encoders' rows and the dimensions stated in the containers all derive from
// these two, so they must change together. In RGB they give 16 x 8 x 3 = 384 bytes.
constexpr std::size_t kWidth = 16, kHeight = 8;

// The seed being written: its bytes, and where its numbers and blocks are.
class Out {
public:
    // Keeps a reference to the seed, so the seed must outlive this writer.
    explicit Out(Seed& seed) : s_(seed) {}
    Bytes& bytes() { return s_.bytes; }
    std::size_t size() const { return s_.bytes.size(); }
    // `data` must not point into the seed's own bytes, since the insertion may move them.
    void raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        s_.bytes.insert(s_.bytes.end(), p, p + n);
    }
    // A bare literal ends at its first NUL here. Callers whose text holds NULs therefore pass a
    // std::string with its length, or use the overload with a pointer and a size.
    void raw(std::string_view text) { raw(text.data(), text.size()); }
    void raw(const Bytes& b) { raw(b.data(), b.size()); }
    // Writes the low `width` bytes of `v` and drops higher bits silently. With width 2, 0x1234
    // becomes 12 34 in big-endian order and 34 12 in little-endian. A width above 8 would shift by
    // more than the value has.
    void num(std::uint64_t v, int width, bool big) {
        for (int i = 0; i < width; ++i) s_.bytes.push_back(std::uint8_t(v >> (8 * (big ? width - 1 - i : i))));
    }
    // Overwrites bytes that were appended before and never grows the file, so positions recorded
    // earlier stay right. The range must already exist; it is not checked.
    void patch(std::size_t at, std::uint64_t v, int width, bool big) {
        for (int i = 0; i < width; ++i)
            s_.bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * (big ? width - 1 - i : i)));
    }
    // Appends a number the file states and records it; gives where it is.
    std::size_t field(std::uint64_t v, int width, bool big, Field::Kind kind, std::size_t base = 0) {
        // The position is taken before the number is appended. It stays valid when the caller
        // patches the value later, so a patched field needs no second note.
        const std::size_t at = size();
        num(v, width, big);
        note(at, width, big, kind, base);
        return at;
    }
    // Records a number without writing it, for a place that was filled with zeros before it was
    // known whether it would hold an offset or a value.
    void note(std::size_t at, int width, bool big, Field::Kind kind, std::size_t base = 0) {
        s_.fields.push_back({at, std::uint8_t(width), big, kind, base});
    }
    // Zero bytes up to an even offset from `base` (TIFF values start on a word boundary).
    void padToEven(std::size_t base = 0) {
        // Parity counts from `base` and not from the file's start: with base 31 and size 40 the
        // distance is 9, so one byte is added.
        if ((size() - base) % 2) s_.bytes.push_back(0);
    }
    // Called once the content is written, so a nested block is recorded before the one around it.
    // Empty content leaves no block.
    void block(std::size_t from) {
        if (size() > from) s_.blocks.push_back({from, size() - from});
    }
    // Notes where a directory starts, as an offset from the base its block counts from. Their sum
    // is its position in the file.
    void anchor(std::size_t base, std::uint64_t offset) { s_.anchors.push_back({base, offset}); }

private:
    Seed& s_;
};

// ------------------------------------------------------------------ TIFF directories

struct Dir;
using DirPtr = std::shared_ptr<Dir>;

// What the offsets inside a maker's note count from: the enclosing TIFF header, the note's first
// byte (its own header text included), or a second TIFF header that follows that text.
enum class NoteBase { TIFF, Note, OwnHeader };

// An entry is meant to carry one kind of payload. The writer looks at `dirs`, then `note`, then
// `blob`, and takes `value` only when those are empty.
struct Entry {
    std::uint16_t tag = 0, type = 0;
    // Counts values and not bytes, so three shorts have a count of 3 and 6 bytes of value. For a
    // maker's note it stays 0 here, and the writer patches in the length.
    std::uint64_t count = 0;
    Bytes value;               // in the block's byte order
    std::vector<DirPtr> dirs;  // directories it points to
    DirPtr note;               // a maker's note laid out as a directory
    std::string noteHeader;
    NoteBase noteBase = NoteBase::TIFF;
    Bytes blob;  // bytes it points to that are no metadata (strips, a thumbnail)
};

// A directory in memory, filled by chained calls in whatever order suits, since the writer sorts
// by tag. Values are encoded as soon as they are added, so `big` must match the byte order given
// to the TIFFWriter that lays the directory out.
struct Dir {
    bool big = false;  // byte order of the values
    std::vector<Entry> entries;
    // The directory chained behind this one, as IFD1 is behind IFD0. The writer follows it
    // recursively, so the chain must not loop.
    DirPtr next;

    explicit Dir(bool bigEndian) : big(bigEndian) {}
    // Keeps the low `width` bytes of each number. In big-endian order {1, 250} with width 4 gives
    // 00 00 00 01 00 00 00 FA.
    Bytes encode(std::initializer_list<std::uint64_t> values, int width) const {
        Bytes b;
        for (std::uint64_t v : values)
            for (int i = 0; i < width; ++i) b.push_back(std::uint8_t(v >> (8 * (big ? width - 1 - i : i))));
        return b;
    }
    // The caller must make `count` times the size of the type equal to the value's length; nothing
    // checks it.
    Dir& raw(std::uint16_t tag, std::uint16_t type, std::uint64_t count, Bytes value) {
        Entry e;
        e.tag = tag, e.type = type, e.count = count, e.value = std::move(value);
        entries.push_back(std::move(e));
        return *this;
    }
    // The closing NUL belongs to the text and is counted: "N" is stored as two bytes with count 2.
    Dir& ascii(std::uint16_t tag, std::string_view text) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return raw(tag, 2, b.size(), b);
    }
    // No NUL is added, so the count is the plain number of bytes. Type 1 serves for tags that hold
    // bytes, as the XMP tag of a TIFF does.
    Dir& undefined(std::uint16_t tag, std::string_view bytes, std::uint16_t type = 7) {
        return raw(tag, type, bytes.size(), Bytes(bytes.begin(), bytes.end()));
    }
    Dir& shorts(std::uint16_t tag, std::initializer_list<std::uint64_t> v) {
        return raw(tag, 3, v.size(), encode(v, 2));
    }
    Dir& longs(std::uint16_t tag, std::initializer_list<std::uint64_t> v) {
        return raw(tag, 4, v.size(), encode(v, 4));
    }
    // Pairs of numerator and denominator.
    Dir& rationals(std::uint16_t tag, std::initializer_list<std::uint64_t> v, bool isSigned = false) {
        // Two numbers make one rational, so six numbers give a count of 3 and 24 bytes. The signed
        // form changes only the type, not the encoding.
        return raw(tag, isSigned ? 10 : 5, v.size() / 2, encode(v, 4));
    }
    // The count is the number of directories. Their offsets are not known until the writer has
    // placed them.
    Dir& pointers(std::uint16_t tag, std::vector<DirPtr> to, std::uint16_t type = 4) {
        Entry e;
        e.tag = tag, e.type = type, e.count = to.size(), e.dirs = std::move(to);
        entries.push_back(std::move(e));
        return *this;
    }
    // The count stays 0 until the layout, because the note's length includes its header, its table
    // and whatever values lie behind the table.
    Dir& makerNote(std::string header, DirPtr note, NoteBase base) {
        Entry e;
        e.tag = 0x927C, e.type = 7, e.note = std::move(note), e.noteHeader = std::move(header), e.noteBase = base;
        entries.push_back(std::move(e));
        return *this;
    }
    // The count is 1 because the entry holds a single offset to the bytes. Their length is not
    // stated here, so the caller adds it under a tag of its own, as it does for the strip and the
    // thumbnail.
    Dir& blob(std::uint16_t tag, Bytes bytes, std::uint16_t type = 4) {
        Entry e;
        e.tag = tag, e.type = type, e.count = 1, e.blob = std::move(bytes);
        entries.push_back(std::move(e));
        return *this;
    }
};

// Lays directories out behind a TIFF header, recording every number.
class TIFFWriter {
public:
    TIFFWriter(Out& out, bool big, bool bigTIFF) : out_(out), big_(big), bigTIFF_(bigTIFF) {}

    // The header at the current end, then the directories from `first`.
    void write(const Dir& first) {
        // Offsets count from the header and not from the file's start, since the header may lie
        // inside a JPEG segment, a PNG chunk or a box.
        const std::size_t base = out_.size();
        out_.raw(big_ ? "MM" : "II");
        std::size_t firstAt = 0;
        // The BigTIFF header is 16 bytes: the mark, version 43, the offset size 8, a zero and an
        // 8-byte offset. The classic one is 8 bytes, with version 42 and a 4-byte offset.
        if (bigTIFF_) {
            out_.num(43, 2, big_);
            out_.field(8, 2, big_, Field::Kind::Count);
            out_.num(0, 2, big_);
            firstAt = out_.field(0, 8, big_, Field::Kind::Offset, base);
        } else {
            out_.num(42, 2, big_);
            firstAt = out_.field(0, 4, big_, Field::Kind::Offset, base);
        }
        // The directories are written while the arguments are evaluated, and only then is the
        // header's offset patched. The first table lands right behind the header, at 8 or, in a
        // BigTIFF, at 16.
        out_.patch(firstAt, place(first, base), bigTIFF_ ? 8 : 4, big_);
    }

private:
    int offsetBytes() const { return bigTIFF_ ? 8 : 4; }

    // Writes one directory and all it refers to: the table, then the payloads in tag order, then
    // the next directory in the chain. Gives the table's offset from `base`, which the caller
    // patches into whatever points to it.
    std::uint64_t place(const Dir& dir, std::size_t base) {
        using K = Field::Kind;
        out_.padToEven(base);
        const std::size_t table = out_.size();
        out_.anchor(base, table - base);
        std::vector<const Entry*> sorted;
        for (const Entry& e : dir.entries) sorted.push_back(&e);
        // TIFF wants a table's tags in ascending order, while callers add them freely. The stable
        // sort keeps entries that share a tag in the order they were added. Only pointers are
        // moved, so the directory stays as it was.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->tag < b->tag; });
        const int countBytes = bigTIFF_ ? 8 : 2, ob = offsetBytes();
        out_.field(sorted.size(), countBytes, big_, K::Count);
        // Positions and not pointers, because the byte buffer moves as the payloads are appended.
        std::vector<std::size_t> valueFields;
        for (const Entry* e : sorted) {
            out_.field(e->tag, 2, big_, K::Tag);
            out_.field(typeOf(*e), 2, big_, K::Type);
            out_.field(e->count, ob, big_, K::Count);
            valueFields.push_back(out_.size());
            // Left as plain zeros without a note: only fill() knows whether the field will hold an
            // offset, which is recorded, or the value itself, which is not.
            out_.num(0, ob, big_);
        }
        // Zero ends the chain and stands unless a next directory is placed below.
        const std::size_t nextAt = out_.field(0, ob, big_, K::Offset, base);
        // The block ends with the table, before any payload is written. For three entries it is 2
        // + 3 x 12 + 4 = 42 bytes, or 8 + 3 x 20 + 8 = 76 in a BigTIFF.
        out_.block(table);
        for (std::size_t i = 0; i < sorted.size(); ++i) fill(*sorted[i], valueFields[i], base);
        if (dir.next) out_.patch(nextAt, place(*dir.next, base), ob, big_);
        return table - base;
    }

    // A BigTIFF points to directories with 8-byte offsets.
    std::uint16_t typeOf(const Entry& e) const { return bigTIFF_ && !e.dirs.empty() && e.type == 4 ? 18 : e.type; }

    // Writes what one entry holds and completes its value field at `valueAt`, which the table left
    // as zeros. Small values go into the field itself, larger ones behind the table with their
    // offset in the field.
    void fill(const Entry& e, std::size_t valueAt, std::size_t base) {
        using K = Field::Kind;
        const int ob = offsetBytes();
        if (!e.dirs.empty()) {
            std::vector<std::uint64_t> offsets;
            // All the directories are placed before any offset is written, so an array of offsets
            // is not split by the tables it points to.
            for (const DirPtr& d : e.dirs) offsets.push_back(place(*d, base));
            const int unit = typeOf(e) == 16 || typeOf(e) == 18 ? 8 : 4;
            // A single offset fits the field. Two do not, as 2 x 4 is more than 4 in a classic
            // TIFF and 2 x 8 more than 8 in a BigTIFF, so the field then points to an array of
            // them.
            if (offsets.size() * std::size_t(unit) <= std::size_t(ob)) {
                for (std::size_t k = 0; k < offsets.size(); ++k) {
                    out_.patch(valueAt + k * std::size_t(unit), offsets[k], unit, big_);
                    out_.note(valueAt + k * std::size_t(unit), unit, big_, K::Offset, base);
                }
            } else {
                out_.padToEven(base);
                out_.patch(valueAt, out_.size() - base, ob, big_);
                out_.note(valueAt, ob, big_, K::Offset, base);
                const std::size_t from = out_.size();
                for (std::uint64_t o : offsets) out_.field(o, unit, big_, K::Offset, base);
                out_.block(from);
            }
            return;
        }
        if (e.note) {
            out_.padToEven(base);
            const std::size_t start = out_.size();
            out_.raw(e.noteHeader);
            // With the note as base, a 12-byte header puts the table at offset 12. The base is
            // handed down through place(), so directories inside the note count from it too.
            std::size_t noteBase = e.noteBase == NoteBase::TIFF ? base : start;
            if (e.noteBase == NoteBase::OwnHeader) {
                noteBase = out_.size();
                // The inner structure is a classic TIFF even inside a BigTIFF, with a base at its
                // own header. Behind a 10-byte note header its table starts at byte 18 of the
                // note.
                TIFFWriter inner(out_, big_, false);
                inner.write(*e.note);
            } else {
                place(*e.note, noteBase);
            }
            // The count field of the entry is before its value field.
            out_.patch(valueAt - std::size_t(ob), out_.size() - start, ob, big_);
            out_.patch(valueAt, start - base, ob, big_);
            out_.note(valueAt, ob, big_, K::Offset, base);
            out_.block(start);
            return;
        }
        // The bytes get a recorded offset but no block, since they are no metadata. The offset's
        // width follows the entry's type, so a 4-byte offset in a BigTIFF fills the first half of
        // the field and leaves the rest zero.
        if (!e.blob.empty()) {
            out_.padToEven(base);
            out_.patch(valueAt, out_.size() - base, e.type == 16 ? 8 : 4, big_);
            out_.note(valueAt, e.type == 16 ? 8 : 4, big_, K::Offset, base);
            out_.raw(e.blob);
            return;
        }
        // A value in the field starts at its first byte in either byte order, with zeros behind
        // it: the short 6 in big-endian order is 00 06 00 00. A value exactly as long as the field
        // still goes inside, such as four bytes in a classic TIFF.
        if (e.value.size() <= std::size_t(ob)) {
            std::copy(e.value.begin(), e.value.end(), out_.bytes().begin() + std::ptrdiff_t(valueAt));
            return;
        }
        // For example "Canon" with its NUL is 6 bytes, too long for a classic field of 4 but not
        // for a BigTIFF's field of 8.
        out_.padToEven(base);
        out_.patch(valueAt, out_.size() - base, ob, big_);
        out_.note(valueAt, ob, big_, K::Offset, base);
        const std::size_t from = out_.size();
        out_.raw(e.value);
        out_.block(from);
    }

    Out& out_;
    bool big_, bigTIFF_;
};

// ------------------------------------------------------------------ the blocks' contents

Bytes pixels(std::size_t channels = 3) {
    Bytes p(kWidth * kHeight * channels);
    // A fixed pattern, so each run makes the same images. With three channels a row is 48 bytes,
    // and i / 48 * 11 shifts the pattern from row to row: byte 50 is (1850 + 11) % 256 = 69.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t((i * 37 + i / 48 * 11) % 256);
    return p;
}

Bytes deflate(const Bytes& in) {
    // The size goes in as the room available, the worst case for this input, and comes back as the
    // length used, to which the buffer is then cut.
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    compress2(out.data(), &size, in.data(), uLong(in.size()), 9);
    out.resize(size);
    return out;
}
Bytes deflate(std::string_view text) { return deflate(Bytes(text.begin(), text.end())); }

// A colour profile's header and an empty tag table, its size stated.
Bytes iccProfile() {
    // 128 bytes of header and a 4-byte tag count of zero. The size stands first as a big-endian
    // 32-bit number, and 132 fits its last byte.
    Bytes p(132, 0);
    p[3] = 132;
    std::memcpy(&p[4], "lcms", 4);
    p[8] = 4, p[9] = 0x30;
    std::memcpy(&p[12], "mntr", 4);
    std::memcpy(&p[16], "RGB ", 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    return p;
}

// Without `orientation` the packet leaves out tiff:Orientation, so that two packets in one file
// can differ. The first piece is made a std::string because literals cannot be joined with +.
std::string xmpPacket(bool orientation = true) {
    return std::string(
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
               "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
               "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmp:Rating=\"4\" "
               "xmp:CreateDate=\"2024-05-06T07:08:09\" photoshop:City=\"Rotterdam\"") +
           (orientation ? " tiff:Orientation=\"6\"" : "") +
           "><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"
           "<dc:subject><rdf:Bag><rdf:li>boats</rdf:li><rdf:li>dawn</rdf:li></rdf:Bag></dc:subject>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// A packet whose top node holds more properties than the toolkit is given.
std::string wideXMPPacket() {
    std::string p =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:a=\"http://ns.example.com/a/\"";
    // The names differ because XML allows an attribute only once per element. The 5200 attributes
    // take 56,090 bytes (7 each, plus 19,690 digits), so with what surrounds them the packet still
    // fits a JPEG segment, whose payload ends at 65,533.
    for (int i = 0; i < 5200; ++i) p += " a:b" + std::to_string(i) + "=\"\"";
    return p + "/></rdf:RDF></x:xmpmeta>";
}

// IIM data sets of the IPTC record.
void iptcRecord(Out& out) {
    const std::size_t from = out.size();
    // Writes the mark 1C, the record, the data set, a two-byte big-endian length and the value.
    // "Harbour" in 2:5 becomes 1C 02 05 00 07 and its seven letters, 12 bytes in all.
    auto set = [&](int record, int dataSet, std::string_view value) {
        out.raw("\x1C", 1);
        out.num(std::uint64_t(record), 1, true);
        out.num(std::uint64_t(dataSet), 1, true);
        out.field(value.size(), 2, true, Field::Kind::Length);
        out.raw(value);
    };
    set(1, 90, "\x1B%G");
    set(2, 0, std::string("\0\4", 2));
    set(2, 5, "Harbour");
    set(2, 25, "harbour");
    set(2, 25, "dawn");
    set(2, 80, "Harbour Photographer");
    set(2, 90, "Rotterdam");
    set(2, 120, "Boats at dawn in the harbour");
    // The data sets together make one block, while each one's length is a field of its own.
    out.block(from);
}

// Photoshop image resources ("8BIM"); `exif` gives a resource holding an EXIF block.
void photoshopResources(Out& out, bool withXMP, bool withExif) {
    // Each resource is the signature, an identifier, an empty name, a 4-byte length and the data.
    // The length is patched before the padding is added, so it counts the data alone.
    auto resource = [&](std::uint16_t id, const std::function<void()>& body) {
        out.raw("8BIM");
        out.field(id, 2, true, Field::Kind::Tag);
        out.raw(std::string("\0\0", 2));  // an empty name, padded to even
        const std::size_t length = out.field(0, 4, true, Field::Kind::Length);
        const std::size_t from = out.size();
        body();
        out.patch(length, out.size() - from, 4, true);
        out.block(from);
        out.padToEven();
    };
    resource(0x0404, [&] { iptcRecord(out); });
    resource(0x0425, [&] { out.raw(std::string(16, '\x5A')); });
    if (withXMP) resource(0x0424, [&] { out.raw(xmpPacket()); });
    resource(0x040F, [&] { out.raw(iccProfile()); });
    if (withExif)
        resource(0x0422, [&] {
            auto ifd0 = std::make_shared<Dir>(true);
            ifd0->ascii(0x010F, "Harbour").ascii(0x0110, "Pier").shorts(0x0112, {1});
            // The structure's base is the start of the resource's data, so its offsets do not
            // depend on where the resource lies in the file.
            TIFFWriter(out, true, false).write(*ifd0);
        });
}

// A camera's EXIF: IFD0, the EXIF directory with a maker's note and the
// interoperability directory, GPS, and IFD1 with a thumbnail.
enum class Maker { Canon, Olympus, Nikon };

// Builds a new tree on each call, so a caller may add tags to the IFD0 it gets. The tree must be
// laid out in the byte order given here, because its values and the Olympus header already carry
// it.
DirPtr cameraDirectories(bool big, Maker maker, const Bytes& thumbnail, bool withSubIFDs = false) {
    auto note = std::make_shared<Dir>(big);
    std::string header;
    // Stands for Canon, whose note has no header and counts its offsets from the enclosing TIFF
    // header. The other makers replace it below.
    NoteBase base = NoteBase::TIFF;
    std::string make;
    switch (maker) {
    case Maker::Canon:
        make = "Canon";
        note->shorts(0x0001, {92, 2, 0, 4, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 1})
            .ascii(0x0006, "Canon EOS 5D Mark II")
            .ascii(0x0007, "Firmware Version 2.1.2")
            .longs(0x000C, {1234567})
            .longs(0x0010, {0x80000218})
            .ascii(0x0095, "EF24-105mm f/4L IS USM");
        break;
    case Maker::Olympus: {
        make = "OLYMPUS IMAGING CORP.";
        // The length is given because the header holds NULs, and its byte order mark has to agree
        // with the directories that follow.
        header = big ? std::string("OLYMPUS\0MM\3\0", 12) : std::string("OLYMPUS\0II\3\0", 12);
        base = NoteBase::Note;
        auto equipment = std::make_shared<Dir>(big);
        equipment->undefined(0x0000, "0100").ascii(0x0201, "4011001").ascii(0x0203, "OLYMPUS M.12-40mm F2.8");
        auto mainInfo = std::make_shared<Dir>(big);
        mainInfo->ascii(0x0207, "D4456").ascii(0x0404, "BHP214009").shorts(0x0200, {2, 1, 0});
        // These two directories lie inside the note, and their offsets count from its start as the
        // note's own do.
        note->undefined(0x0000, "0100").pointers(0x2010, {equipment}, 13).pointers(0x4000, {mainInfo}, 13);
        break;
    }
    case Maker::Nikon:
        make = "NIKON CORPORATION";
        // Ten bytes of header text. The TIFF header behind them is not part of this string; the
        // writer adds it because of the OwnHeader base.
        header = std::string("Nikon\0\2\x10\0\0", 10);
        base = NoteBase::OwnHeader;
        note->undefined(0x0001, "0210")
            .shorts(0x0002, {0, 800})
            .ascii(0x0004, "FINE  ")
            .ascii(0x001D, "6012345")
            .undefined(0x0091, std::string(40, '\x11'));
        break;
    }
    auto iop = std::make_shared<Dir>(big);
    iop->ascii(0x0001, "R98").undefined(0x0002, "0100");
    auto exif = std::make_shared<Dir>(big);
    // The values agree with each other: a shutter speed of 8 in APEX units is 1/256 second beside
    // the exposure of 1/250, and an aperture of 5 is f/5.66 beside 56/10.
    exif->rationals(0x829A, {1, 250})
        .rationals(0x829D, {56, 10})
        .shorts(0x8822, {3})
        .shorts(0x8827, {800})
        .undefined(0x9000, "0230")
        .ascii(0x9003, "2024:05:06 07:08:09")
        .ascii(0x9004, "2024:05:06 07:08:09")
        .undefined(0x9101, std::string("\1\2\3\0", 4))
        .rationals(0x9201, {8, 1}, true)
        .rationals(0x9202, {5, 1})
        .rationals(0x9204, {0, 3}, true)
        .shorts(0x9207, {5})
        .shorts(0x9209, {16})
        .rationals(0x920A, {50, 1})
        .makerNote(header, note, base)
        .undefined(0x9286, std::string("ASCII\0\0\0A harbour at dawn", 24))
        .ascii(0x9290, "42")
        .undefined(0xA000, "0100")
        .shorts(0xA001, {1})
        .longs(0xA002, {kWidth})
        .longs(0xA003, {kHeight})
        .pointers(0xA005, {iop})
        .rationals(0xA20E, {3510000, 1000})
        .shorts(0xA210, {2})
        .ascii(0xA431, "0123456789")
        .rationals(0xA432, {24, 1, 105, 1, 0, 1, 0, 1})
        .ascii(0xA434, "EF24-105mm f/4L IS USM");
    auto gps = std::make_shared<Dir>(big);
    // Degrees, minutes and seconds are three rationals: 52, 22 and 1234/100 make 52 + 22/60 +
    // 12.34/3600, about 52.3701 degrees north. The version and the altitude reference are bytes
    // and not text, hence type 1.
    gps->raw(0x0000, 1, 4, Bytes{2, 3, 0, 0})
        .ascii(0x0001, "N")
        .rationals(0x0002, {52, 1, 22, 1, 1234, 100})
        .ascii(0x0003, "E")
        .rationals(0x0004, {4, 1, 53, 1, 3456, 100})
        .raw(0x0005, 1, 1, Bytes{0})
        .rationals(0x0006, {1234, 100})
        .ascii(0x001D, "2024:05:06");
    auto ifd0 = std::make_shared<Dir>(big);
    ifd0->ascii(0x010F, make)
        .ascii(0x0110, "Harbour Camera")
        .shorts(0x0112, {6})
        .rationals(0x011A, {300, 1})
        .rationals(0x011B, {300, 1})
        .shorts(0x0128, {2})
        .ascii(0x0131, "Firmware 2.1.2")
        .ascii(0x0132, "2024:05:06 07:08:09")
        .ascii(0x013B, "Harbour Photographer")
        .ascii(0x8298, "(c) Harbour")
        .pointers(0x8769, {exif})
        .pointers(0x8825, {gps});
    // Two directories under one tag make the writer store an array of offsets, which the entries
    // with a single pointer do not.
    if (withSubIFDs) {
        auto sub1 = std::make_shared<Dir>(big), sub2 = std::make_shared<Dir>(big);
        sub1->longs(0x00FE, {1}).longs(0x0100, {4}).longs(0x0101, {2});
        sub2->longs(0x00FE, {1}).longs(0x0100, {2}).longs(0x0101, {1});
        ifd0->pointers(0x014A, {sub1, sub2});
    }
    auto ifd1 = std::make_shared<Dir>(big);
    // The thumbnail's offset comes from the blob entry and its length from the entry after it; a
    // reader needs both to find the JPEG.
    ifd1->shorts(0x0103, {6})
        .blob(0x0201, thumbnail)
        .longs(0x0202, {thumbnail.size()})
        .rationals(0x011A, {72, 1})
        .rationals(0x011B, {72, 1});
    // IFD1 hangs on IFD0's chain and is no entry, so code that goes through the entries alone does
    // not meet it.
    ifd0->next = ifd1;
    return ifd0;
}

// ------------------------------------------------------------------ encoders

Bytes encodeJPEG(std::size_t w, std::size_t h) {
    // `w` must not exceed kWidth, because each row is read from a buffer whose rows are kWidth
    // pixels long. The height is free, as rows repeat after kHeight. The 8 x 8 thumbnail uses the
    // left half of each row.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the compressor is created, which may already
    // report through it. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    // The size, the channels and the colour space must be set before jpeg_set_defaults, which
    // chooses its settings from the colour space.
    c.image_width = JDIMENSION(w), c.image_height = JDIMENSION(h), c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    const Bytes px = pixels();
    for (std::size_t y = 0; y < h; ++y) {
        // The library's row type is not const, but compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(px.data() + (y % kHeight) * kWidth * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    // The library allocated this buffer with malloc and leaves it to the caller, even after the
    // compressor is destroyed.
    std::free(mem);
    return out;
}

Bytes encodeWebP() {
    const Bytes px = pixels();
    std::uint8_t* out = nullptr;
    // The library allocates the output, which is copied and then released with its own WebPFree.
    const std::size_t size = WebPEncodeLosslessRGB(px.data(), int(kWidth), int(kHeight), int(kWidth * 3), &out);
    Bytes b(out, out + size);
    WebPFree(out);
    return b;
}

// The length counts the payload alone, without the type and the checksum. With `metadata` false
// the chunk's length is still recorded as a field, but its payload is not a block.
void pngChunk(Out& out, const char* type, const std::function<void()>& body, bool metadata = true) {
    const std::size_t length = out.field(0, 4, true, Field::Kind::Length);
    out.raw(type, 4);
    const std::size_t from = out.size();
    body();
    out.patch(length, out.size() - from, 4, true);
    if (metadata) out.block(from);
    out.num(0, 4, true);  // the CRC, made right at the end
}

void pngStart(Out& out) {
    out.raw("\x89PNG\r\n\x1a\n", 8);
    pngChunk(
        out, "IHDR",
        [&] {
            out.num(kWidth, 4, true);
            out.num(kHeight, 4, true);
            // 8 bits per sample and colour type 2, which is RGB, then zeros for compression,
            // filter and interlace. This must agree with the scan lines pngEnd() writes.
            out.raw(std::string("\x08\x02\0\0\0", 5));
        },
        false);
}

void pngEnd(Out& out) {
    Bytes scan;
    const Bytes px = pixels();
    for (std::size_t y = 0; y < kHeight; ++y) {
        // Each scan line opens with its filter type, 0 for none. That makes 8 x (1 + 48) = 392
        // bytes before compression.
        scan.push_back(0);
        scan.insert(scan.end(), px.begin() + std::ptrdiff_t(y * kWidth * 3),
                    px.begin() + std::ptrdiff_t((y + 1) * kWidth * 3));
    }
    pngChunk(
        out, "IDAT", [&] { out.raw(deflate(scan)); }, false);
    pngChunk(
        out, "IEND", [] {}, false);
    // Needs the finished file: the chunks' lengths must be patched, and all chunks written, before
    // the checksums can be made.
    fixPNGChecksums(out.bytes());
}

// Text of a "Raw profile type" chunk: the bytes in hexadecimal.
std::string rawProfile(const char* name, const Bytes& bytes) {
    // The number is the count of bytes, not of hexadecimal digits, which are twice as many.
    std::string t = std::string("\n") + name + "\n" + std::to_string(bytes.size()) + "\n";
    static const char* hex = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        t += hex[bytes[i] >> 4], t += hex[bytes[i] & 15];
        // A line ends after 36 bytes, or 72 digits, so 40 bytes give one full line and one of 8
        // digits.
        if (i % 36 == 35) t += '\n';
    }
    return t + "\n";
}

// A WebP file's chunks after its header; `body` writes them.
void webpFile(Out& out, std::uint8_t flags, const std::function<void()>& body) {
    // The size at the end is the whole file less 8 bytes, so this must start on an empty seed.
    out.raw("RIFF");
    const std::size_t riff = out.field(0, 4, false, Field::Kind::Length);
    out.raw("WEBP");
    out.raw("VP8X");
    // The 10 bytes are four of flags and three each for width and height. Both are stored less
    // one, so 16 x 8 is written as 15 and 7.
    out.field(10, 4, false, Field::Kind::Length);
    out.num(flags, 4, false);
    out.field(kWidth - 1, 3, false, Field::Kind::Count);
    out.field(kHeight - 1, 3, false, Field::Kind::Count);
    body();
    out.patch(riff, out.size() - 8, 4, false);
}

void webpChunk(Out& out, const char* type, const std::function<void()>& body, bool metadata = true) {
    out.raw(type, 4);
    const std::size_t length = out.field(0, 4, false, Field::Kind::Length);
    const std::size_t from = out.size();
    body();
    // Patched before the padding, which the length must not count. The byte added below starts the
    // next chunk at an even offset.
    out.patch(length, out.size() - from, 4, false);
    if (metadata) out.block(from);
    out.padToEven();
}

// The image chunk of an encoded WebP file.
Bytes webpImageChunk(const Bytes& webp, std::string& type) {
    // Expects a simple file whose first chunk is the image: 12 bytes of RIFF header, the chunk's
    // type at 12, its little-endian size at 16 and the data from 20. The type is handed back
    // through `type`, so the image can be put into an extended file under its own name.
    type.assign(reinterpret_cast<const char*>(webp.data()) + 12, 4);
    const std::size_t size =
        std::size_t(webp[16]) | std::size_t(webp[17]) << 8 | std::size_t(webp[18]) << 16 | std::size_t(webp[19]) << 24;
    return Bytes(webp.begin() + 20, webp.begin() + 20 + std::ptrdiff_t(size));
}

// A JPEG segment whose payload `body` writes.
void jpegSegment(Out& out, std::uint8_t marker, const std::function<void()>& body) {
    out.raw("\xFF", 1);
    out.num(marker, 1, true);
    const std::size_t length = out.field(0, 2, true, Field::Kind::Length);
    const std::size_t from = out.size();
    body();
    // A segment's length counts its own two bytes, hence the 2. A payload above 65,533 bytes would
    // not fit the field, and its higher bits would be dropped.
    out.patch(length, out.size() - from + 2, 2, true);
    out.block(from);
}

// The encoded JPEG's segments up to its first, JFIF; the rest of it.
std::pair<Bytes, Bytes> splitJPEG(const Bytes& jpeg) {
    std::size_t at = 2;
    // The length starts at byte 4 and counts itself, so a JFIF segment of length 16 ends at 4 + 16
    // = 20. Without one the split falls right behind the two-byte start marker. The seeds put
    // their metadata at this point.
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
    return {Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at)),
            Bytes(jpeg.begin() + std::ptrdiff_t(at), jpeg.end())};
}

// A TIFF file: IFD0 lays out the strip of pixels, `tags` adds the rest.
void tiffFile(Out& out, bool big, bool bigTIFF, const DirPtr& ifd0) {
    // Type 16 gives the strip an 8-byte offset in a BigTIFF.
    const std::uint16_t offsetType = bigTIFF ? 16 : 4;
    // Adds to the caller's directory, which may already hold other tags. The low tags may follow
    // higher ones, since the writer sorts them. All rows lie in one strip of 384 bytes.
    ifd0->longs(0x0100, {kWidth})
        .longs(0x0101, {kHeight})
        .shorts(0x0102, {8, 8, 8})
        .shorts(0x0103, {1})
        .shorts(0x0106, {2})
        .blob(0x0111, pixels(), offsetType)
        .shorts(0x0115, {3})
        .longs(0x0116, {kHeight})
        .longs(0x0117, {kWidth * kHeight * 3})
        .shorts(0x011C, {1});
    TIFFWriter(out, big, bigTIFF).write(*ifd0);
}

// An ISO media box whose payload `body` writes (a uuid box's name first).
void bmffBox(Out& out, std::string_view type, const std::function<void()>& body, bool metadata = true) {
    const std::size_t length = out.field(0, 4, true, Field::Kind::Length);
    out.raw(type);
    const std::size_t from = out.size();
    body();
    // `length` is the position of the box's first byte, so the size includes the 8-byte header, as
    // the format asks. An empty box states 8.
    out.patch(length, out.size() - length, 4, true);
    if (metadata) out.block(from);
}

// A Canon CR3's camera boxes: the camera's directories, each a TIFF
// structure of its own (CMT1 IFD0, CMT2 EXIF with its interoperability
// directory, CMT3 the Canon note, CMT4 GPS), then the XMP box.
void cr3File(Out& out, const DirPtr& camera, const std::string& packet) {
    // Takes the camera's tree apart, since each part becomes a TIFF structure of its own. Only
    // entries are carried over, so IFD1 and its thumbnail are left behind.
    auto first = std::make_shared<Dir>(camera->big), exif = std::make_shared<Dir>(camera->big);
    // Both must be found below, for they are dereferenced when written: the tree needs a GPS
    // directory, and an EXIF directory with a maker's note.
    DirPtr gps, note;
    // The pointers to the EXIF and GPS directories are not copied, because those directories stand
    // in boxes of their own. The note fits a box as it is only when it has no header text, as
    // Canon's has not.
    for (const Entry& e : camera->entries)
        if (e.tag == 0x8769)
            for (const Entry& x : e.dirs.front()->entries) {
                if (x.tag == 0x927C)
                    note = x.note;
                else
                    exif->entries.push_back(x);
            }
        else if (e.tag == 0x8825)
            gps = e.dirs.front();
        else
            first->entries.push_back(e);
    bmffBox(
        out, "ftyp",
        [&] {
            out.raw("crx ");
            out.num(1, 4, true);
            out.raw("crx isom");
        },
        false);
    bmffBox(
        out, "moov",
        [&] {
            bmffBox(
                out, "uuid",
                [&] {
                    out.raw(std::string("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16));
                    bmffBox(
                        out, "CNCV", [&] { out.raw("CanonCR3_001/00.09.00/00.00.00"); }, false);
                    const std::pair<const char*, DirPtr> parts[] = {
                        {"CMT1", first}, {"CMT2", exif}, {"CMT3", note}, {"CMT4", gps}};
                    // A new writer for each box makes its offsets count from that box's own TIFF
                    // header.
                    for (const auto& [type, dir] : parts)
                        bmffBox(out, type, [&] { TIFFWriter(out, camera->big, false).write(*dir); });
                },
                false);
        },
        false);
    // This box lies beside the "moov" box and not inside it. Its 16-byte name is part of the
    // recorded block.
    bmffBox(out, "uuid", [&] {
        out.raw(std::string("\xbe\x7a\xcf\xcb\x97\xa9\x42\xe8\x9c\x71\x99\x94\x91\xe3\xaf\xac", 16));
        out.raw(packet);
    });
    bmffBox(
        out, "mdat", [] {}, false);
}

// A Canon CRW's heap: each record's value (or heap) first, then the table
// (count; tag, size, offset from the heap's start), then the table's offset.
struct CiffRecord {
    std::uint16_t tag = 0;
    Bytes value;
    // When this holds records, they are written as a nested heap and `value` is ignored.
    std::vector<CiffRecord> heap;
};

// Lays a heap out from its values to its table, because a reader finds the table through the last
// four bytes. One record of 20 bytes puts the table at 20; with 2 + 10 bytes of table and the
// closing offset the heap takes 36 bytes.
void ciffHeap(Out& out, const std::vector<CiffRecord>& records) {
    const std::size_t base = out.size();
    std::vector<std::pair<std::size_t, std::size_t>> placed;
    for (const CiffRecord& r : records) {
        const std::size_t start = out.size();
        if (r.heap.empty()) {
            out.raw(r.value);
            out.block(start);
        } else {
            // A nested heap counts its offsets from its own start, not from this one's.
            ciffHeap(out, r.heap);
        }
        // The length is taken before the padding. For a nested heap it must end exactly with the
        // table's offset, which is looked for at the heap's end.
        placed.push_back({start - base, out.size() - start});
        out.padToEven();
    }
    const std::size_t table = out.size() - base;
    out.field(records.size(), 2, false, Field::Kind::Count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        out.field(records[i].tag, 2, false, Field::Kind::Tag);
        out.field(placed[i].second, 4, false, Field::Kind::Length);
        out.field(placed[i].first, 4, false, Field::Kind::Offset, base);
    }
    out.field(table, 4, false, Field::Kind::Offset, base);
}

Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A CRW as Canon's cameras write one: make and model, the owner's comment,
// time, image information, serial number and shot information.
void crwFile(Out& out) {
    out.raw("II");
    // The header is 26 bytes (2 + 4 + 8 + 4 + 8), and the outer heap starts right behind it.
    out.field(26, 4, false, Field::Kind::Length);
    out.raw("HEAPCCDR");
    out.num(0x00010002, 4, false);
    out.raw(std::string(8, '\0'));
    Bytes comment = bytesOf("A harbour at dawn");
    // The comment fills a fixed 32 bytes, zeros behind the text.
    comment.resize(32, 0);
    // Seconds since 1970: 2024-05-06 07:08:09 in UTC, the same moment as the dates in the EXIF and
    // XMP of other seeds.
    Bytes time = le32(1714979289);
    // Adds each value as one byte repeated four times. That equals a 32-bit number only when its
    // four bytes are alike, as they are for zero.
    for (std::uint32_t v : {0u, 0u}) time.insert(time.end(), 4, std::uint8_t(v));
    Bytes info;
    for (std::uint32_t v : {2160u, 1440u, 0u, 90u, 0u, 0u, 0u}) {
        const Bytes b = le32(v);
        info.insert(info.end(), b.begin(), b.end());
    }
    Bytes shot;
    for (std::uint16_t v : {68, 0, 160, 224, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        shot.push_back(std::uint8_t(v)), shot.push_back(std::uint8_t(v >> 8));
    // The length of 20 keeps the NUL between make and model, at which a bare literal would end.
    const std::vector<CiffRecord> camera = {{0x080A, bytesOf(std::string_view("Canon\0Canon EOS D30\0", 20)), {}}};
    const std::vector<CiffRecord> settings = {{0x102A, shot, {}}};
    const std::vector<CiffRecord> props = {{0x2807, {}, camera}, {0x0805, comment, {}},       {0x180E, time, {}},
                                           {0x1810, info, {}},   {0x1817, le32(1234567), {}}, {0x300B, {}, settings}};
    // The outer heap has a single record, a heap that holds the properties, two of which are heaps
    // again.
    ciffHeap(out, {{0x300A, {}, props}});
}

// Runs `write` at once, so the functions given to it may refer to the caller's locals.
Seed seed(const std::string& name, const std::function<void(Out&)>& write) {
    Seed s;
    s.name = name;
    Out out(s);
    write(out);
    return s;
}

}  // namespace

void fixPNGChecksums(Bytes& png) {
    // Anything that does not open with the PNG signature is left as it is.
    if (png.size() < 8 || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return;
    // The smallest chunk is 12 bytes: length, type and checksum. Each step moves on by at least
    // that much, so the walk ends. It does not stop at IEND.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length =
            std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 | std::size_t(png[at + 2]) << 8 | png[at + 3];
        // The loop's condition keeps the subtraction from wrapping. At a chunk that runs past the
        // end the walk stops, with the checksums before it already made right.
        if (length > png.size() - at - 12) break;
        // The checksum covers the type and the data but not the length field, hence the start at 4
        // and the 4 added bytes.
        const std::uint32_t crc = std::uint32_t(crc32(0, png.data() + at + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i) png[at + 8 + length + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

std::vector<Seed> metadataSeeds() {
    const Bytes jpeg = encodeJPEG(kWidth, kHeight);
    const auto [jpegHead, jpegRest] = splitJPEG(jpeg);
    const Bytes thumbnail = encodeJPEG(8, 8);
    std::string webpType;
    const Bytes webpImage = webpImageChunk(encodeWebP(), webpType);
    // The 29 bytes include the closing NUL, which parts the name from the packet.
    const std::string xmpName("http://ns.adobe.com/xap/1.0/\0", 29);
    std::vector<Seed> seeds;

    auto exifSegment = [&](Out& out, bool big, Maker maker) {
        jpegSegment(out, 0xE1, [&] {
            out.raw(std::string("Exif\0\0", 6));
            // The six bytes above lie before the TIFF header, so offsets do not count them. The
            // same `big` goes to the tree and to the writer, which must agree.
            TIFFWriter(out, big, false).write(*cameraDirectories(big, maker, thumbnail));
        });
    };
    auto xmpSegment = [&](Out& out, const std::string& packet) {
        jpegSegment(out, 0xE1, [&] { out.raw(xmpName + packet); });
    };
    auto iccSegment = [&](Out& out) {
        jpegSegment(out, 0xE2, [&] {
            out.raw(std::string("ICC_PROFILE\0", 12));
            // The piece's number and the number of pieces: the profile is whole in this one
            // segment.
            out.field(1, 1, true, Field::Kind::Count);
            out.field(1, 1, true, Field::Kind::Count);
            out.raw(iccProfile());
        });
    };
    auto app13 = [&](Out& out, bool withXMP) {
        jpegSegment(out, 0xED, [&] {
            out.raw(std::string("Photoshop 3.0\0", 14));
            photoshopResources(out, withXMP, false);
        });
    };

    seeds.push_back(seed("jpeg-ii-canon", [&](Out& out) {
        out.raw(jpegHead);
        exifSegment(out, false, Maker::Canon);
        xmpSegment(out, xmpPacket());
        iccSegment(out);
        app13(out, false);
        out.raw(jpegRest);
    }));
    seeds.push_back(seed("jpeg-mm-nikon-extended-xmp", [&](Out& out) {
        out.raw(jpegHead);
        exifSegment(out, true, Maker::Nikon);
        const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
        std::string standard = xmpPacket();
        // The attributes go in before xmp:Rating, inside the opening tag of the description. The
        // identifier must be the one the extension segments carry, since it ties them to this
        // packet.
        standard.insert(standard.find("xmp:Rating"),
                        "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
                        "xmpNote:HasExtendedXMP=\"" +
                            guid + "\" ");
        xmpSegment(out, standard);
        const std::string extension =
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "dc:source=\"a long description that did not fit\"/></rdf:RDF></x:xmpmeta>";
        // Both pieces state the full length and their own offset, 0 and `half`. The second takes
        // all that remains, so an odd length loses nothing.
        const std::size_t half = extension.size() / 2;
        for (std::size_t piece = 0; piece < 2; ++piece)
            jpegSegment(out, 0xE1, [&] {
                out.raw(std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid);
                out.field(extension.size(), 4, true, Field::Kind::Length);
                out.field(piece * half, 4, true, Field::Kind::Offset);
                out.raw(piece == 0 ? extension.substr(0, half) : extension.substr(half));
            });
        out.raw(jpegRest);
    }));
    seeds.push_back(seed("jpeg-mm-olympus-stray-exif", [&](Out& out) {
        out.raw(jpegHead);
        // A first EXIF segment with a sound TIFF header, but a directory whose single entry is
        // only 7F bytes. The camera's real segment follows it.
        jpegSegment(out, 0xE1,
                    [&] { out.raw(std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01", 16) + std::string(36, '\x7F')); });
        exifSegment(out, true, Maker::Olympus);
        iccSegment(out);
        out.raw(jpegRest);
    }));
    seeds.push_back(seed("jpeg-app13", [&](Out& out) {
        out.raw(jpegHead);
        app13(out, true);
        out.raw(jpegRest);
    }));
    seeds.push_back(seed("png-exif-itxt-ztxt-iccp", [&](Out& out) {
        pngStart(out);
        pngChunk(out, "iCCP", [&] {
            // The name "icc" with its NUL, then compression method 0; the deflated profile comes
            // next.
            out.raw(std::string("icc\0\0", 5));
            out.raw(deflate(iccProfile()));
        });
        pngChunk(out, "eXIf",
                 [&] { TIFFWriter(out, false, false).write(*cameraDirectories(false, Maker::Canon, thumbnail)); });
        // The keyword and its NUL take 18 bytes, then follow the compression flag and method, both
        // 0, and an empty language and an empty translated keyword, each a NUL: 22 in all.
        pngChunk(out, "iTXt", [&] { out.raw(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmpPacket()); });
        // A scratch seed: only its bytes are used. The positions recorded in it would mean nothing
        // once the record is written in hexadecimal and deflated.
        Seed iptc;
        Out iptcOut(iptc);
        iptcRecord(iptcOut);
        pngChunk(out, "zTXt", [&] {
            out.raw(std::string("Raw profile type iptc\0\0", 23));
            out.raw(deflate(rawProfile("iptc", iptc.bytes)));
        });
        pngEnd(out);
    }));
    seeds.push_back(seed("png-mm-compressed-xmp", [&](Out& out) {
        pngStart(out);
        pngChunk(out, "eXIf",
                 [&] { TIFFWriter(out, true, false).write(*cameraDirectories(true, Maker::Nikon, thumbnail)); });
        pngChunk(out, "iTXt", [&] {
            // The compression flag is 1 here, so the text after these 22 bytes has to be a
            // deflated stream.
            out.raw(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22));
            out.raw(deflate(xmpPacket()));
        });
        pngChunk(out, "zTXt", [&] {
            out.raw(std::string("Raw profile type xmp\0\0", 22));
            // This second packet has no orientation, so it differs from the one in the iTXt chunk.
            const std::string packet = xmpPacket(false);
            out.raw(deflate(rawProfile("xmp", Bytes(packet.begin(), packet.end()))));
        });
        pngEnd(out);
    }));
    seeds.push_back(seed("webp-iccp-exif-xmp", [&](Out& out) {
        // The flags name what the file holds: 0x20 for a colour profile, 0x08 for EXIF and 0x04
        // for XMP make 0x2C. They have to match the chunks written below.
        webpFile(out, 0x2C, [&] {
            webpChunk(out, "ICCP", [&] { out.raw(iccProfile()); });
            webpChunk(
                out, webpType.c_str(), [&] { out.raw(webpImage); }, false);
            webpChunk(out, "EXIF",
                      [&] { TIFFWriter(out, false, false).write(*cameraDirectories(false, Maker::Canon, thumbnail)); });
            webpChunk(out, "XMP ", [&] { out.raw(xmpPacket()); });
        });
    }));
    seeds.push_back(seed("webp-mm-exif-header", [&](Out& out) {
        webpFile(out, 0x0C, [&] {
            webpChunk(
                out, webpType.c_str(), [&] { out.raw(webpImage); }, false);
            webpChunk(out, "EXIF", [&] {
                // The TIFF header comes after these six bytes and its offsets count from there,
                // not from the start of the chunk.
                out.raw(std::string("Exif\0\0", 6));
                TIFFWriter(out, true, false).write(*cameraDirectories(true, Maker::Olympus, thumbnail));
            });
            webpChunk(out, "XMP ", [&] { out.raw(xmpPacket()); });
        });
    }));
    auto taggedTIFF = [&](bool big, bool bigTIFF, Maker maker, const std::string& packet) {
        // Copies the packet and the options but holds the thumbnail by reference, so the function
        // it gives must not outlive this call.
        return [=, &thumbnail](Out& out) {
            DirPtr ifd0 = cameraDirectories(big, maker, thumbnail, true);
            ifd0->undefined(700, packet, 1);
            Seed iptc;
            Out iptcOut(iptc);
            iptcRecord(iptcOut);
            // The tag is stored as 4-byte longs, so the record is filled with zeros to a multiple
            // of four: 10 bytes would become 12, with a count of 3. The bytes keep their order in
            // both kinds of file.
            iptc.bytes.resize((iptc.bytes.size() + 3) / 4 * 4, 0);
            ifd0->raw(0x83BB, 4, iptc.bytes.size() / 4, iptc.bytes);
            const Bytes icc = iccProfile();
            ifd0->undefined(0x8773, std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()));
            tiffFile(out, big, bigTIFF, ifd0);
        };
    };
    seeds.push_back(seed("tiff-ii-subifds-xmp", taggedTIFF(false, false, Maker::Olympus, xmpPacket())));
    seeds.push_back(seed("bigtiff-mm-subifds-xmp", taggedTIFF(true, true, Maker::Canon, xmpPacket())));
    seeds.push_back(seed("psd-resources", [&](Out& out) {
        out.raw("8BPS");
        out.num(1, 2, true);
        out.raw(std::string(6, '\0'));
        out.field(3, 2, true, Field::Kind::Count);
        out.field(kHeight, 4, true, Field::Kind::Count);
        out.field(kWidth, 4, true, Field::Kind::Count);
        out.num(8, 2, true);
        out.num(3, 2, true);
        out.field(0, 4, true, Field::Kind::Length);  // colour mode data
        // Covers all the resources, so it is patched after the last of them. The header and the
        // empty colour mode section before it take 30 bytes.
        const std::size_t resources = out.field(0, 4, true, Field::Kind::Length);
        const std::size_t from = out.size();
        photoshopResources(out, true, true);
        out.patch(resources, out.size() - from, 4, true);
        out.field(0, 4, true, Field::Kind::Length);  // layers and masks
        out.num(0, 2, true);                         // raw pixels, planar
        const Bytes px = pixels();
        // One whole channel after the other: the bytes of channel c are picked out of the
        // interleaved RGB at i * 3 + c, 128 for each channel.
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < kWidth * kHeight; ++i) out.num(px[i * 3 + c], 1, true);
    }));
    // Packets the toolkit is not given, in each container the screen knows.
    const std::string wide = wideXMPPacket();
    seeds.push_back(seed("jpeg-wide-xmp", [&](Out& out) {
        out.raw(jpegHead);
        exifSegment(out, false, Maker::Canon);
        xmpSegment(out, wide);
        out.raw(jpegRest);
    }));
    seeds.push_back(seed("png-wide-xmp", [&](Out& out) {
        pngStart(out);
        pngChunk(out, "iTXt", [&] {
            out.raw(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22));
            out.raw(deflate(wide));
        });
        // An ordinary packet behind the wide one, so this file holds both kinds.
        pngChunk(out, "iTXt", [&] { out.raw(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmpPacket()); });
        pngEnd(out);
    }));
    seeds.push_back(seed("webp-wide-xmp", [&](Out& out) {
        webpFile(out, 0x04, [&] {
            webpChunk(
                out, webpType.c_str(), [&] { out.raw(webpImage); }, false);
            webpChunk(out, "XMP ", [&] { out.raw(wide); });
        });
    }));
    seeds.push_back(seed("tiff-mm-wide-xmp", taggedTIFF(true, false, Maker::Nikon, wide)));
    // Canon's RAW containers, read from their own boxes and heaps.
    seeds.push_back(seed("cr3-canon-boxes", [&](Out& out) {
        cr3File(out, cameraDirectories(false, Maker::Canon, thumbnail), xmpPacket());
    }));
    seeds.push_back(seed("crw-heaps", crwFile));
    // Where exiftool and the road read a seed apart, each known and said.
    const std::pair<const char*, const char*> differ[] = {
        {"jpeg-app13", "the XMP packet of a JPEG's Photoshop resource is not read"},
        {"webp-mm-exif-header", "exiftool reads no EXIF chunk that opens with \"Exif\\0\\0\"; the road does"},
        {"bigtiff-mm-subifds-xmp", "a BigTIFF's EXIF, IPTC and XMP are not carried"},
        {"crw-heaps", "exiftool names a CRW's records otherwise than the EXIF they are read into"},
    };
    // Seeds are matched by their exact name, so one renamed above must be renamed in the table
    // too, or its reason is not set.
    for (Seed& s : seeds)
        for (const auto& [name, why] : differ)
            if (s.name == name) s.exiftoolDiffers = why;
    return seeds;
}

// The formats in order are JPEG, PNG, WebP and TIFF, each 16 x 8 and made with the same helpers as
// the seeds, but without EXIF, IPTC or XMP.
std::vector<EncodedImage> encodedImages() {
    std::vector<EncodedImage> images;
    images.push_back({"jpeg", encodeJPEG(kWidth, kHeight), kWidth, kHeight});
    Seed png;
    Out pngOut(png);
    pngStart(pngOut);
    pngEnd(pngOut);
    images.push_back({"png", png.bytes, kWidth, kHeight});
    images.push_back({"webp", encodeWebP(), kWidth, kHeight});
    Seed tiff;
    Out tiffOut(tiff);
    // An empty directory receives only the tags that tiffFile() adds for the strip of pixels.
    tiffFile(tiffOut, false, false, std::make_shared<Dir>(false));
    images.push_back({"tiff", tiff.bytes, kWidth, kHeight});
    return images;
}

}  // namespace fuzz
