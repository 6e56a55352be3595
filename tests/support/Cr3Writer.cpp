/*
 * Builds small CR3 files in memory out of a TIFF block of EXIF. The block's directories are copied
 * into separate TIFF structures, each with its own header and with offsets counted from its own
 * start, and these are then wrapped in nested boxes. The structures keep the byte order of the
 * source block, while box sizes are big-endian. The file's media data box stays empty, so only the
 * metadata can be read from it.
 */
#include "support/Cr3Writer.h"

#include "platform/metadata/ByteReader.h"
#include "platform/metadata/TIFFDirectories.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace fixtures {

namespace {

using vx::ByteReader;
using vx::TIFFDirectories;

const std::string kCanonBox("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);
const std::string kXMPBox("\xbe\x7a\xcf\xcb\x97\xa9\x42\xe8\x9c\x71\x99\x94\x91\xe3\xaf\xac", 16);

void put(std::string& out, std::uint64_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * (big ? bytes - 1 - i : i)));
}
// Overwrites bytes that `out` must already hold; unlike put it never lengthens the string.
void patch(std::string& out, std::size_t at, std::uint64_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) out[at + std::size_t(i)] = char(v >> (8 * (big ? bytes - 1 - i : i)));
}

// The entries of a directory, values copied, those `keep` keeps.
template <class Keep>
std::vector<Cr3Entry> entriesOf(const ByteReader& block, const TIFFDirectories::Directory& d, Keep&& keep) {
    std::vector<Cr3Entry> out;
    for (const auto& e : d.entries) {
        if (!keep(e.tag)) continue;
        const auto value = e.value(block);
        if (!value) continue;
        // The value's bytes go over unswapped, so the copy has to be written in the byte order of
        // the block it came from.
        out.push_back({e.tag, e.type, std::uint32_t(e.count), std::string(value->text())});
    }
    return out;
}

// Numerators and denominators alternate, so {52, 1, 22, 1, 1234, 100} gives 24 bytes: 52/1, 22/1
// and 1234/100. The bytes are little-endian and fit only a structure of that order.
std::string gpsRational(std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (std::uint32_t v : values) put(out, v, 4, false);
    return out;
}

// The directory at the end of `out` (at an even offset), its values behind
// it, offsets counted from the start of `out`; gives where it is.
std::size_t place(std::string& out, const std::vector<Cr3Entry>& entries, bool big) {
    if (out.size() % 2) out += '\0';
    const std::size_t at = out.size();
    put(out, entries.size(), 2, big);
    for (const Cr3Entry& e : entries) {
        put(out, e.tag, 2, big), put(out, e.type, 2, big), put(out, e.count, 4, big);
        // A value of up to four bytes stands in the entry itself, filled up with zeros; a longer
        // one leaves four zeros here for its offset, patched in below.
        out += e.value.size() <= 4 ? e.value + std::string(4 - e.value.size(), '\0') : std::string(4, '\0');
    }
    put(out, 0, 4, big);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() <= 4) continue;
        if (out.size() % 2) out += '\0';
        // The offset field lies behind the two-byte entry count, i entries of 12 bytes, and this
        // entry's tag, type and count: with `at` 8 and i 1 that is 8 + 2 + 12 + 8 = 30.
        patch(out, at + 2 + 12 * i + 8, out.size(), 4, big);
        out += entries[i].value;
    }
    return at;
}

// The header states 8 as the first directory's offset, which holds only if the directory is placed
// straight after these 8 bytes.
std::string header(bool big) { return big ? std::string("MM\0*\0\0\0\x08", 8) : std::string("II*\0\x08\0\0\0", 8); }

}  // namespace

std::string cr3Structure(const std::vector<Cr3Entry>& entries, bool big) {
    std::string out = header(big);
    place(out, entries, big);
    return out;
}

Cr3Blocks cr3BlocksOf(const std::string& exifBlock) {
    Cr3Blocks blocks;
    const ByteReader raw(exifBlock);
    const auto stated = TIFFDirectories::header(raw);
    if (!stated) return blocks;
    const ByteReader block = raw.inOrder(stated->bigEndian);
    const bool big = stated->bigEndian;
    TIFFDirectories::Options options;
    // Each Chain directory met below sets ifd0 anew, so a followed chain would let a later
    // directory replace the first.
    options.followChain = options.followSubIFDs = false;
    const auto all = [](std::uint16_t) { return true; };
    // These entries hold offsets into the source block, which mean nothing in a structure of its
    // own.
    auto pointer = [](std::uint16_t tag) {
        return tag == TIFFDirectories::kExifTag || tag == TIFFDirectories::kGPSTag ||
               tag == TIFFDirectories::kInteropTag;
    };
    std::optional<TIFFDirectories::Directory> interop;
    for (const auto& d : TIFFDirectories::walk(block, options)) {
        if (d.kind == TIFFDirectories::Kind::Chain) {
            blocks.ifd0 = cr3Structure(entriesOf(block, d, [&](std::uint16_t t) { return !pointer(t); }), big);
        } else if (d.kind == TIFFDirectories::Kind::GPS) {
            blocks.gps = cr3Structure(entriesOf(block, d, all), big);
        } else if (d.kind == TIFFDirectories::Kind::Interop) {
            // Only kept for the second walk, so it does not matter whether the walk gives it
            // before or after the EXIF directory.
            interop = d;
        } else if (d.kind == TIFFDirectories::Kind::Exif) {
            // The note is read as a directory starting at its very first byte, and its values are
            // looked up in the whole block, not within the note.
            if (const auto* note = d.find(TIFFDirectories::kMakerNoteTag))
                if (const auto at = note->valueAt; !note->inlineValue)
                    if (const auto directory = TIFFDirectories::directoryAt(block, at, false))
                        blocks.makerNote = cr3Structure(entriesOf(block, *directory, all), big);
        }
    }
    // The EXIF directory last, its interoperability directory behind it in its structure.
    for (const auto& d : TIFFDirectories::walk(block, options)) {
        if (d.kind != TIFFDirectories::Kind::Exif) continue;
        std::vector<Cr3Entry> entries = entriesOf(block, d, [&](std::uint16_t t) {
            return t != TIFFDirectories::kMakerNoteTag && t != TIFFDirectories::kInteropTag;
        });
        std::size_t pointer = entries.size();
        if (interop) {
            // Finds the place that keeps the tags ascending, as TIFF wants them. The four zero
            // bytes inserted stay inside the entry, where the patch below puts the offset.
            auto at = entries.begin();
            while (at != entries.end() && at->tag < TIFFDirectories::kInteropTag) ++at;
            pointer = std::size_t(at - entries.begin());
            entries.insert(at, Cr3Entry{TIFFDirectories::kInteropTag, 4, 1, std::string(4, '\0')});
        }
        blocks.exif = header(big);
        const std::size_t exifAt = place(blocks.exif, entries, big);
        if (interop) {
            // Appended to the same string as the EXIF directory, so its offsets and the pointer to
            // it count from the same header.
            const std::size_t interopAt = place(blocks.exif, entriesOf(block, *interop, all), big);
            patch(blocks.exif, exifAt + 2 + 12 * pointer + 8, interopAt, 4, big);
        }
    }
    return blocks;
}

std::string cr3File(const Cr3Blocks& blocks) {
    std::string ftyp("crx ", 4);
    put(ftyp, 1, 4, true);
    ftyp += std::string("crx isom", 8);
    std::string canon = bmffBox("CNCV", "CanonCR3_001/00.09.00/00.00.00");
    const std::pair<const char*, const std::string*> parts[] = {
        {"CMT1", &blocks.ifd0}, {"CMT2", &blocks.exif}, {"CMT3", &blocks.makerNote}, {"CMT4", &blocks.gps}};
    for (const auto& [type, structure] : parts)
        if (!structure->empty()) canon += bmffBox(type, *structure);
    std::string file = bmffBox("ftyp", ftyp) + bmffBox("moov", bmffBox("uuid", kCanonBox + canon));
    if (!blocks.xmp.empty()) file += bmffBox("uuid", kXMPBox + blocks.xmp);
    return file + bmffBox("mdat", "");
}

std::string bmffBox(const std::string& type, const std::string& payload) {
    std::string out;
    // The size counts its own four bytes and the four of the type: a payload of 4 bytes gives 12.
    put(out, 8 + payload.size(), 4, true);
    return out + type + payload;
}

std::size_t cr3BoxAt(const std::string& file, const std::string& name) {
    const std::size_t at = file.find(name == "xmp" ? kXMPBox : name);
    if (at == std::string::npos || at < 4) return std::string::npos;
    // A box starts at its size field, 4 bytes before its type; the XMP box is found by the 16
    // bytes behind size and type, hence 8.
    return name == "xmp" ? at - 8 : at - 4;
}

std::string canonCameraExif() {
    std::ifstream in(
        "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples/"
        "2012-12-21-11-15-19-sep-IMG_0001.jpg",
        std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first APP1 segment's payload after "Exif\0\0".
    if (jpeg.size() < 10 || jpeg.compare(0, 4, "\xFF\xD8\xFF\xE1") != 0 ||
        jpeg.compare(6, 6, std::string("Exif\0\0", 6)))
        return {};
    const std::size_t length = std::size_t(std::uint8_t(jpeg[4])) << 8 | std::uint8_t(jpeg[5]);
    // The length counts from offset 4 and includes its own two bytes and the six of the Exif mark,
    // so the TIFF block starts at 12 and holds length - 8 bytes.
    if (length < 8 || 4 + length > jpeg.size()) return {};
    return jpeg.substr(12, length - 8);
}

std::string canonGPSStructure() {
    // The count includes the closing zero: "N" counts 2 and stays in its entry, "2012:12:21"
    // counts 11 and goes behind the directory.
    auto ascii = [](std::uint16_t tag, const std::string& text) {
        return Cr3Entry{tag, 2, std::uint32_t(text.size() + 1), text + std::string(1, '\0')};
    };
    return cr3Structure({
        {0x0000, 1, 4, std::string("\2\3\0\0", 4)},
        ascii(0x0001, "N"),
        {0x0002, 5, 3, gpsRational({52, 1, 22, 1, 1234, 100})},
        ascii(0x0003, "E"),
        {0x0004, 5, 3, gpsRational({4, 1, 53, 1, 3456, 100})},
        {0x0005, 1, 1, std::string(1, '\0')},
        {0x0006, 5, 1, gpsRational({1234, 100})},
        {0x0007, 5, 3, gpsRational({7, 1, 8, 1, 9, 1})},
        ascii(0x0008, "07"),
        ascii(0x0009, "A"),
        ascii(0x0012, "WGS-84"),
        ascii(0x001D, "2012:12:21"),
    });
}

}  // namespace fixtures
