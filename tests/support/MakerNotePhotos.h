#pragma once
// EXIF blocks with a maker's note in each header layout the writer knows, in
// either byte order, written as the cameras write them: notes whose offsets
// count from the TIFF header (Canon, Casio and Minolta, whose notes name no
// byte order; Sanyo and Panasonic behind a header), notes whose header names
// their order and base (Olympus, its sub-directories past the note's declared
// length; Nikon with a TIFF header of its own), and a Canon note that an
// earlier program moved without fixing its offsets (its footer still records
// where it stood). A thumbnail in the second directory, whose bytes no result
// may keep. Each goes into a JPEG's APP1 segment.

#include "support/CameraBlockPhotos.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// A directory serialised in either byte order; a maker's note is an entry
// whose value is a header and a directory of its own.
struct Directory {
    struct Note;
    struct Entry {
        std::uint16_t tag = 0, type = 0;
        std::vector<std::uint64_t> numbers;  // SHORT, LONG, RATIONAL (two a value)
        std::string bytes;                    // ASCII, UNDEFINED
        std::shared_ptr<Directory> sub;
        std::shared_ptr<Directory> block;  // an UNDEFINED value that is a directory itself
        std::string preview;               // the bytes a LONG offset points to
        std::shared_ptr<Note> note;
        bool pastNoteEnd = false;  // a sub-directory or preview of a note, placed behind its declared length
    };
    // How a note's offsets count: from the note's start, from the TIFF header
    // (shifted by `moved`, as an earlier program left it), or from a TIFF
    // header of the note's own 10 bytes in.
    enum class Base { Note, TIFF, OwnHeader };
    struct Note {
        std::string header;
        std::shared_ptr<Directory> directory;
        Base base = Base::TIFF;
        int order = -1;  // the note's own (0 little, 1 big), or the block's
        bool canonFooter = false;
        std::int64_t moved = 0;
    };
    std::vector<Entry> entries;

    Entry& add(std::uint16_t tag, std::uint16_t type) {
        entries.emplace_back();
        entries.back().tag = tag, entries.back().type = type;
        return entries.back();
    }
    Directory& ascii(std::uint16_t tag, const std::string& text) {
        add(tag, 2).bytes = text + std::string(1, '\0');
        return *this;
    }
    Directory& undefined(std::uint16_t tag, const std::string& bytes) {
        add(tag, 7).bytes = bytes;
        return *this;
    }
    Directory& shorts(std::uint16_t tag, std::vector<std::uint64_t> values) {
        add(tag, 3).numbers = std::move(values);
        return *this;
    }
    Directory& longs(std::uint16_t tag, std::vector<std::uint64_t> values) {
        add(tag, 4).numbers = std::move(values);
        return *this;
    }
    Directory& rational(std::uint16_t tag, std::uint64_t num, std::uint64_t den) {
        add(tag, 5).numbers = {num, den};
        return *this;
    }
    Directory& sub(std::uint16_t tag, std::uint16_t type, Directory d, bool pastNoteEnd = false) {
        Entry& e = add(tag, type);
        e.sub = std::make_shared<Directory>(std::move(d));
        e.pastNoteEnd = pastNoteEnd;
        return *this;
    }
    // An UNDEFINED value that is a directory (Olympus's sub-directories):
    // its values follow it inside the value, their offsets counted as the
    // directory's own are.
    Directory& block(std::uint16_t tag, Directory d) {
        add(tag, 7).block = std::make_shared<Directory>(std::move(d));
        return *this;
    }
    // A preview image: a LONG offset to its bytes and a LONG length.
    Directory& preview(std::uint16_t startTag, std::uint16_t lengthTag, const std::string& bytes,
                       bool pastNoteEnd = false) {
        Entry& e = add(startTag, 4);
        e.preview = bytes;
        e.pastNoteEnd = pastNoteEnd;
        return longs(lengthTag, {bytes.size()});
    }
    // A maker's note: its header, its directory, how its offsets count, its
    // own byte order (0 little, 1 big; -1 the block's), a Canon footer, and
    // how far an earlier program moved it without fixing its offsets.
    Directory& makerNote(std::string header, Directory d, Base base, int order = -1, bool canonFooter = false,
                         std::int64_t moved = 0) {
        auto note = std::make_shared<Note>();
        note->header = std::move(header);
        note->directory = std::make_shared<Directory>(std::move(d));
        note->base = base, note->order = order, note->canonFooter = canonFooter, note->moved = moved;
        add(0x927C, 7).note = std::move(note);
        return *this;
    }

    static void put(std::string& out, std::size_t at, std::uint64_t v, int bytes, bool big) {
        for (int i = 0; i < bytes; ++i)
            out[at + std::size_t(i)] = char(v >> (8 * (big ? bytes - 1 - i : i)));
    }
    static void append(std::string& out, std::uint64_t v, int bytes, bool big) {
        out += std::string(std::size_t(bytes), '\0');
        put(out, out.size() - std::size_t(bytes), v, bytes, big);
    }

    // Appends the directory at an even place, its values behind it; offsets
    // count from `base`; sub-directories marked so go to `later`.
    struct Later {
        std::size_t pointerAt;
        const Directory* directory;  // or, when none, the bytes of a preview
        std::int64_t base;
        bool big;
        std::string bytes;
    };
    static void placeLater(std::string& out, const Later& l) {
        if (l.directory) {
            put(out, l.pointerAt, std::uint64_t(l.directory->place(out, l.base, l.big)), 4, l.big);
            return;
        }
        if (out.size() % 2) out += '\0';
        put(out, l.pointerAt, std::uint64_t(std::int64_t(out.size()) - l.base), 4, l.big);
        out += l.bytes;
    }
    std::int64_t place(std::string& out, std::int64_t base, bool big, std::vector<Later>* later = nullptr) const {
        if (out.size() % 2) out += '\0';
        const std::size_t table = out.size();
        append(out, entries.size(), 2, big);
        out += std::string(12 * entries.size() + 4, '\0');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const std::size_t at = table + 2 + 12 * i;
            put(out, at, e.tag, 2, big);
            put(out, at + 2, e.type, 2, big);
            std::string value;
            std::uint64_t count = 0;
            if (e.type == 2 || e.type == 7) {
                value = e.bytes, count = e.bytes.size();
            } else {
                const int unit = e.type == 3 ? 2 : 4;
                for (std::uint64_t n : e.numbers) append(value, n, unit, big);
                count = e.type == 5 ? e.numbers.size() / 2 : e.numbers.size();
            }
            if (e.sub || !e.preview.empty()) count = 1;
            put(out, at + 4, count, 4, big);
            if (e.note) {
                if (out.size() % 2) out += '\0';
                const std::size_t start = out.size();
                const Note& n = *e.note;
                const bool noteBig = n.order < 0 ? big : n.order == 1;
                out += n.header;
                std::int64_t noteBase = n.base == Base::Note ? std::int64_t(start) : -n.moved;
                if (n.base == Base::OwnHeader) {
                    noteBase = std::int64_t(out.size());
                    out += noteBig ? std::string("MM\0*\0\0\0\x08", 8) : std::string("II*\0\x08\0\0\0", 8);
                }
                std::vector<Later> pending;
                n.directory->place(out, noteBase, noteBig, &pending);
                if (n.canonFooter) {
                    out += noteBig ? std::string("MM\0*", 4) : std::string("II*\0", 4);
                    append(out, std::uint64_t(std::int64_t(start) + n.moved), 4, noteBig);
                }
                put(out, at + 4, out.size() - start, 4, big);
                put(out, at + 8, std::uint64_t(std::int64_t(start) - base), 4, big);
                for (const Later& l : pending) placeLater(out, l);
            } else if (e.block) {
                if (out.size() % 2) out += '\0';
                const std::size_t start = out.size();
                e.block->place(out, base, big, later);
                put(out, at + 4, out.size() - start, 4, big);
                put(out, at + 8, std::uint64_t(std::int64_t(start) - base), 4, big);
            } else if (!e.preview.empty()) {
                if (e.pastNoteEnd && later)
                    later->push_back({at + 8, nullptr, base, big, e.preview});
                else
                    placeLater(out, {at + 8, nullptr, base, big, e.preview});
            } else if (e.sub) {
                if (e.pastNoteEnd && later)
                    later->push_back({at + 8, e.sub.get(), base, big, {}});
                else
                    put(out, at + 8, std::uint64_t(e.sub->place(out, base, big, later)), 4, big);
            } else if (value.size() <= 4) {
                out.replace(at + 8, value.size(), value);
            } else {
                if (out.size() % 2) out += '\0';
                put(out, at + 8, std::uint64_t(std::int64_t(out.size()) - base), 4, big);
                out += value;
            }
        }
        return std::int64_t(table) - base;
    }

    // A block (TIFF header first) with this as its first directory and
    // `thumbnail`, when given, as the second's JPEG image.
    std::string block(bool big, const std::string& thumbnail = "") const {
        std::string out = big ? std::string("MM\0*\0\0\0\0", 8) : std::string("II*\0\0\0\0\0", 8);
        const std::int64_t first = place(out, 0, big);
        put(out, 4, std::uint64_t(first), 4, big);
        if (!thumbnail.empty()) {
            Directory ifd1;
            ifd1.shorts(0x0103, {6}).longs(0x0201, {0}).longs(0x0202, {thumbnail.size()});
            const std::int64_t second = ifd1.place(out, 0, big);
            put(out, std::size_t(first) + 2 + 12 * entries.size(), std::uint64_t(second), 4, big);
            // The thumbnail's offset, then the image itself.
            put(out, std::size_t(second) + 2 + 12 + 8, out.size(), 4, big);
            out += thumbnail;
        }
        return out;
    }
};

struct MakerNoteCase {
    const char* name;
    bool bigEndian;
    std::string block;
};

// A JPEG thumbnail's bytes, recognisable wherever they are left.
inline std::string thumbnailBytes() {
    return std::string("\xFF\xD8\xFF\xDB", 4) + "QUENARA-THUMBNAIL-BYTES" + std::string(200, 'T') + "\xFF\xD9";
}

inline std::vector<MakerNoteCase> makerNoteCases() {
    using Base = Directory::Base;
    std::vector<MakerNoteCase> cases;
    struct NoteOf {
        std::string header;
        Directory directory;
        Base base;
        int order = -1;
        bool canonFooter = false;
        std::int64_t moved = 0;
    };
    auto block = [](const char* make, const char* model, NoteOf n, bool big, bool thumbnail = false) {
        Directory exif;
        exif.rational(0x829A, 1, 125).rational(0x829D, 28, 10).ascii(0x9003, "2026:04:05 10:11:12").makerNote(
            n.header, n.directory, n.base, n.order, n.canonFooter, n.moved);
        Directory ifd0;
        ifd0.ascii(0x010F, make).ascii(0x0110, model).shorts(0x0112, {1}).rational(0x011A, 72, 1).rational(
            0x011B, 72, 1).shorts(0x0128, {2}).sub(0x8769, 4, exif);
        return ifd0.block(big, thumbnail ? thumbnailBytes() : "");
    };
    for (bool big : {false, true}) {
        const std::string order = big ? " (big-endian)" : " (little-endian)";
        // Canon: a directory at the start, offsets from the TIFF header, a footer.
        Directory canon;
        canon.shorts(0x0001, {68, 2, 0, 3, 4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
            .ascii(0x0006, "Canon PowerShot SX60 HS")
            .ascii(0x0007, "Firmware Version 1.00")
            .longs(0x000C, {2512345678u});
        cases.push_back({"Canon", big, block("Canon", "Canon PowerShot SX60 HS", {"", canon, Base::TIFF, -1, true}, big, true)});
        // Casio (type 1) and Minolta: no header, the block's order.
        Directory casio;
        casio.shorts(0x0001, {1}).shorts(0x0002, {2}).shorts(0x0003, {3}).shorts(0x0014, {80}).ascii(
            0x0015, "070312 1200 held out of line");
        cases.push_back({"Casio", big, block("CASIO COMPUTER CO.,LTD.", "EX-Z750", {"", casio, Base::TIFF}, big)});
        Directory minolta;
        minolta.undefined(0x0000, "MLT0").longs(0x0101, {0}).longs(0x0102, {2}).longs(0x0107, {1}).longs(0x0040, {123456});
        cases.push_back({"Minolta", big, block("KONICA MINOLTA", "DiMAGE Z3", {"", minolta, Base::TIFF}, big)});
        // Sanyo and Panasonic: a header, offsets from the TIFF header.
        Directory sanyo;
        sanyo.longs(0x0200, {0, 0, 0}).shorts(0x0201, {1, 2}).ascii(0x0207, "SANYO FIRMWARE 1");
        cases.push_back({"Sanyo", big, block("SANYO Electric Co.,Ltd.", "SX113", {std::string("SANYO\0\x01\0", 8), sanyo, Base::TIFF}, big)});
        Directory panasonic;
        panasonic.undefined(0x0001, "0121").shorts(0x0003, {1}).ascii(0x0051, "LUMIX G VARIO 14-42");
        cases.push_back({"Panasonic", big, block("Panasonic", "DMC-GF1", {std::string("Panasonic\0\0\0", 12), panasonic, Base::TIFF}, big)});
        // Olympus: "OLYMPUS\0" and its order, offsets from the note; its
        // sub-directories lie behind the length it declares.
        Directory equipment, camera;
        equipment.undefined(0x0000, "0100").ascii(0x0101, "4011001").ascii(0x0203, "OLYMPUS M.12-40mm F2.8");
        camera.undefined(0x0000, "0100").shorts(0x0200, {2, 1, 0}).ascii(0x0404, "BHP214009");
        Directory olympus;
        olympus.undefined(0x0000, "0100").sub(0x2010, 13, equipment, true).sub(0x2020, 13, camera, true);
        cases.push_back({"Olympus", big, block("OLYMPUS IMAGING CORP.", "FE370",
                                               {std::string("OLYMPUS\0", 8) + (big ? "MM" : "II") + std::string("\x03\0", 2),
                                                olympus, Base::Note, big ? 1 : 0}, big)});
        // Nikon (type 3): a TIFF header of its own, in the other order than the block's.
        Directory nikon;
        nikon.undefined(0x0001, "0210").shorts(0x0002, {0, 200}).ascii(0x0004, "FINE  ").ascii(0x001D, "6012345");
        cases.push_back({"Nikon", big, block("NIKON CORPORATION", "NIKON D750",
                                             {std::string("Nikon\0\x02\x10\0\0", 10), nikon, Base::OwnHeader, big ? 0 : 1}, big)});
    }
    // Canon, moved by an earlier program 54 bytes back without fixing its offsets.
    Directory moved;
    moved.shorts(0x0001, {68, 2, 0, 3, 4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .ascii(0x0006, "Canon DIGITAL IXUS 40")
        .ascii(0x0007, "Firmware Version 1.00")
        .longs(0x000C, {1234567});
    cases.push_back({"Canon moved", false, block("Canon", "Canon DIGITAL IXUS 40", {"", moved, Base::TIFF, -1, true, 54}, false)});
    return cases;
}

}  // namespace fixtures
