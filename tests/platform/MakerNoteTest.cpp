// A maker's note that must move goes as exiftool reads it: every maker's
// layout (header, byte order, base), sub-directories of any type, previews
// and a Canon footer in the note's own order move with it, and nothing is
// turned into another byte order. Each note is placed again elsewhere in its
// block and read back by exiftool, value by value, against its source.

#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/MakerNote.h"
#include "platform/metadata/TIFFDirectories.h"

#include "support/ImageFixtures.h"
#include "support/MakerNotePhotos.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vx;
using Base = fixtures::Directory::Base;

namespace {

bool bigEndianBlock(const std::string& block) { return block.rfind("MM", 0) == 0; }

std::optional<MakerNote> noteOf(const std::string& block) {
    return ExifBlock::makerNote(ByteReader(block, bigEndianBlock(block)));
}

// The block with the note's region placed again behind its end, `gap` bytes
// on, the note's entry pointing there and the old region wiped: what reads
// right there reads by the moved offsets alone. Empty when it cannot move.
std::string movedNote(const std::string& block, std::size_t gap) {
    const bool big = bigEndianBlock(block);
    const ByteReader r(block, big);
    const auto note = ExifBlock::makerNote(r);
    if (!note) return {};
    // The block's own directories and values, which a note's bogus offsets
    // may reach too: they stay.
    std::uint64_t entryField = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
    for (const auto& d : TIFFDirectories::walk(r)) {
        kept.push_back({d.at, d.at + d.size});
        for (const auto& e : d.entries)
            if (e.tag == TIFFDirectories::kMakerNoteTag && d.kind == TIFFDirectories::Kind::Exif)
                entryField = e.offsetFieldAt;
            else if (!e.inlineValue)
                kept.push_back({e.valueAt, e.valueAt + e.valueSize});
    }
    if (!entryField) return {};
    std::string out = block + std::string(gap + (block.size() + gap) % 2, '\0');
    const std::uint64_t at = out.size();
    const Bytes placed = note->placedAt(r, at, big);
    if (placed.empty()) return {};
    for (std::uint64_t i = note->regionStart(); i < note->regionEnd(); ++i)
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return i >= k.first && i < k.second; }))
            out[i] = '\0';
    fixtures::Directory::put(out, std::size_t(entryField), at + note->start() - note->regionStart(), 4, big);
    out.append(placed.begin(), placed.end());
    return out;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// exiftool's reading of the note's values and warnings, offsets left out
// (they are where the note now is).
std::vector<std::string> noteValues(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = run("exiftool -G1 -a -s -n -u -MakerNotes:all -ExifTool:Warning '" + path + "'");
    std::size_t from = 0;
    for (std::size_t to; (to = text.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = text.substr(from, to - from);
        const std::string name = line.substr(0, line.find(':'));
        if (name.find("Start ") != std::string::npos || name.find("Offset") != std::string::npos) continue;
        lines.push_back(line);
    }
    return lines;
}

std::string previewBytes(const std::string& path) { return run("exiftool -b -PreviewImage '" + path + "'"); }

std::string jpegPreview(const std::string& tag) {
    return std::string("\xFF\xD8\xFF\xDB", 4) + "PREVIEW-" + tag + std::string(300, 'p') + "\xFF\xD9";
}

// A block of a camera's: IFD0 with its Make, an EXIF directory with the note.
std::string cameraBlock(const char* make, const char* model, bool big, const std::string& header,
                        fixtures::Directory note, Base base, int order = -1, bool canonFooter = false,
                        std::int64_t moved = 0) {
    fixtures::Directory exif;
    exif.rational(0x829A, 1, 60)
        .ascii(0x9003, "2026:04:05 10:11:12")
        .makerNote(header, std::move(note), base, order, canonFooter, moved);
    fixtures::Directory ifd0;
    ifd0.ascii(0x010F, make).ascii(0x0110, model).shorts(0x0112, {1}).sub(0x8769, 4, exif);
    return ifd0.block(big);
}

struct Case {
    std::string name;
    std::string block;
    std::string maker;      // as exiftool names it
    std::string preview;    // the bytes of a preview the note points to, if any
    std::size_t minValues;  // how many values exiftool reads in the source at least
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (bool big : {false, true}) {
        const std::string order = big ? " MM" : " II";
        // Olympus E-1: "OLYMP\0" and offsets from the TIFF header, its
        // sub-directories UNDEFINED blocks that are directories themselves,
        // one of them with a preview behind the note's declared end.
        fixtures::Directory equipment, camera, focus, olympus;
        equipment.undefined(0x0000, "0100")
            .ascii(0x0101, "4R0312345")
            .undefined(0x0201, std::string("\x00\x01\x00\x00\x00\x00", 6))
            .ascii(0x0202, "301022222 lens serial")
            .ascii(0x0203, "ZUIKO DIGITAL 14-54mm F2.8-3.5");
        camera.undefined(0x0000, "0100")
            .shorts(0x0200, {2, 1, 0})
            .preview(0x0101, 0x0102, jpegPreview("olympus"), true);
        focus.undefined(0x0000, "0100").rational(0x0305, 705, 1000);
        olympus.undefined(0x0000, "0100").block(0x2010, equipment).block(0x2020, camera).block(0x2050, focus);
        out.push_back(
            {"Olympus E-1" + order,
             cameraBlock("OLYMPUS OPTICAL CO.,LTD", "E-1", big, std::string("OLYMP\0\x01\0", 8), olympus, Base::TIFF),
             "Olympus", jpegPreview("olympus"), 10});
        // Olympus "OLYMPUS\0II": offsets from the note, IFD pointers.
        fixtures::Directory equipment2, olympus2;
        equipment2.undefined(0x0000, "0100").ascii(0x0203, "OLYMPUS M.12-40mm F2.8 lens name");
        olympus2.undefined(0x0000, "0100").sub(0x2010, 13, equipment2, true);
        out.push_back({"Olympus OM" + order,
                       cameraBlock("OLYMPUS IMAGING CORP.", "E-M1", big,
                                   std::string("OLYMPUS\0", 8) + (big ? "MM" : "II") + std::string("\x03\0", 2),
                                   olympus2, Base::Note, big ? 1 : 0),
                       "Olympus", "", 3});
        // Nikon Coolpix: its own TIFF header, a preview IFD (a LONG) whose
        // preview lies behind the note's end.
        fixtures::Directory previewIFD, nikon;
        previewIFD.shorts(0x0103, {6}).preview(0x0201, 0x0202, jpegPreview("nikon"), true);
        nikon.undefined(0x0001, "0200")
            .ascii(0x0004, "FINE  ")
            .ascii(0x0008, "AUTO        ")
            .sub(0x0011, 4, previewIFD, true);
        out.push_back({"Nikon Coolpix" + order,
                       cameraBlock("NIKON", "E3700", big, std::string("Nikon\0\x02\x00\0\0", 10), nikon,
                                   Base::OwnHeader, big ? 1 : 0),
                       "Nikon", jpegPreview("nikon"), 3});
        // Nikon D1X: no header, offsets from the TIFF header, the block's order.
        fixtures::Directory d1x;
        d1x.undefined(0x0001, "0100").shorts(0x0002, {0, 200}).ascii(0x0004, "FINE  ").ascii(0x0005, "AUTO        ");
        out.push_back(
            {"Nikon D1X" + order, cameraBlock("NIKON", "NIKON D1X", big, "", d1x, Base::TIFF), "Nikon", "", 4});
        // Pentax "AOC\0": a preview behind the note's end, offsets from the TIFF header.
        fixtures::Directory pentax;
        pentax.undefined(0x0000, std::string("\x03\x00\x00\x00", 4))
            .shorts(0x0001, {0})
            .shorts(0x0002, {640, 480})
            .preview(0x0004, 0x0003, jpegPreview("pentax"), true)
            .ascii(0x0029, "Serial 1234567");
        out.push_back({"Pentax" + order,
                       cameraBlock("PENTAX Corporation", "PENTAX *ist D", big,
                                   std::string("AOC\0", 4) + (big ? "MM" : "II"), pentax, Base::TIFF),
                       "Pentax", jpegPreview("pentax"), 3});
        // Sigma: "SIGMA\0" and offsets from the TIFF header, a preview.
        fixtures::Directory sigma;
        sigma.ascii(0x0002, "1234567 serial").ascii(0x0003, "Low").preview(0x001a, 0x001b, jpegPreview("sigma"), true);
        out.push_back({"Sigma" + order,
                       cameraBlock("SIGMA", "SIGMA DP1", big, std::string("SIGMA\0\0\0\x01\0", 10), sigma, Base::TIFF),
                       "Sigma", jpegPreview("sigma"), 2});
        // Ricoh: "Ricoh" and offsets from the TIFF header, no order of its own.
        fixtures::Directory ricoh;
        ricoh.ascii(0x0001, "Rev0113").ascii(0x0002, "Rev1.23 firmware").undefined(0x1001, std::string(40, '\x11'));
        out.push_back({"Ricoh" + order,
                       cameraBlock("RICOH", "Caplio RR1", big, std::string("Ricoh\0\0\0", 8), ricoh, Base::TIFF),
                       "Ricoh", "", 2});
        // JVC: "JVC " and offsets from the TIFF header.
        fixtures::Directory jvc;
        jvc.ascii(0x0001, "DSC V1.00 CPU V2.10").shorts(0x0003, {2});
        out.push_back({"JVC" + order, cameraBlock("JVC", "GR-DV500", big, "JVC ", jvc, Base::TIFF), "JVC", "", 2});
        // Minolta: no header, the Make names it.
        fixtures::Directory minolta;
        minolta.undefined(0x0000, "MLT0").longs(0x0101, {0}).longs(0x0102, {2}).ascii(0x0010, "Minolta camera info");
        out.push_back({"Minolta" + order, cameraBlock("Minolta Co., Ltd.", "DiMAGE S404", big, "", minolta, Base::TIFF),
                       "Minolta", "", 3});
        // Motorola: "MOT\0", offsets from the note.
        fixtures::Directory motorola;
        motorola.ascii(0x5500, "Motorola firmware 1.2").shorts(0x6420, {1});
        out.push_back({"Motorola" + order,
                       cameraBlock("Motorola", "KRZR K1m", big, std::string("MOT\0\0\0\0\0", 8), motorola, Base::Note),
                       "Motorola", "", 1});
        // GE: "GE\0\0" and 14 more bytes, offsets from the TIFF header.
        fixtures::Directory ge;
        ge.undefined(0x0202, "0100").ascii(0x0209, "GE Camera Model XYZ").shorts(0x0104, {3});
        out.push_back({"GE" + order,
                       cameraBlock("General Imaging Co.", "X500", big, std::string("GE\0\0", 4) + std::string(14, '\0'),
                                   ge, Base::TIFF),
                       "GE", "", 2});
        // Kodak: a directory of no header (exiftool's type 8).
        fixtures::Directory kodak;
        kodak.shorts(0x0001, {2}).ascii(0xFC00, "Kodak sub text value").longs(0x0002, {7, 8, 9});
        out.push_back({"Kodak" + order, cameraBlock("EASTMAN KODAK COMPANY", "KODAK Z710", big, "", kodak, Base::TIFF),
                       "Kodak", "", 2});
        // Canon with its footer.
        fixtures::Directory canon;
        canon.shorts(0x0001, {68, 2, 0, 3, 4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
            .ascii(0x0006, "Canon PowerShot SD1200 IS")
            .ascii(0x0007, "Firmware Version 1.00");
        out.push_back({"Canon" + order,
                       cameraBlock("Canon", "Canon PowerShot SD1200 IS", big, "", canon, Base::TIFF, -1, true), "Canon",
                       "", 2});
        // A Canon note left little-endian in a block an earlier program
        // turned big-endian, and moved without fixing its offsets: its footer
        // is in the note's order.
        if (big)
            out.push_back({"Canon little-endian in MM, moved",
                           cameraBlock("Canon", "Canon PowerShot SD1200 IS", true, "", canon, Base::TIFF, 0, true, 50),
                           "Canon", "", 2});
    }
    return out;
}

}  // namespace

TEST(MakerNote, IsNamedAsExiftoolNamesItsMaker) {
    const std::pair<const char*, const char*> makes[] = {
        {"EASTMAN KODAK COMPANY", "Kodak"},
        {"General Imaging Co.", "GE"},
        {"Hewlett-Packard", "HP"},
        {"KONICA MINOLTA", "Minolta"},
        {"Minolta Co., Ltd.", "Minolta"},
        {"RICOH", "Ricoh"},
        {"CASIO COMPUTER CO.,LTD.", "Casio"},
        {"FUJIFILM", "FujiFilm"},
        {"Motorola", "Motorola"},
        {"SAMSUNG", "Samsung"},
        {"Apple", "Apple"},
        {"JVC", "JVC"},
        {"PENTAX Corporation", "Pentax"},
        {"NIKON CORPORATION", "Nikon"},
        {"Nokia", "Nokia"},
    };
    for (const auto& [make, maker] : makes) {
        fixtures::Directory d;
        d.ascii(0x0001, "value of the note").shorts(0x0002, {1});
        const auto note = noteOf(cameraBlock(make, "model", false, "", d, Base::TIFF));
        ASSERT_TRUE(note) << make;
        EXPECT_EQ(note->maker(), maker) << make;
    }
}

// Every maker's note, placed again further on in its block, reads in exiftool
// as it did: every value and warning, and the preview's bytes.
TEST(MakerNote, EachMakersNoteReadsAsItsSourceWhereverItMoves) {
    fixtures::TempFolder tmp;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto note = noteOf(c.block);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->maker(), c.maker);
        EXPECT_TRUE(note->structured());
        EXPECT_TRUE(note->canMove(bigEndianBlock(c.block))) << note->whyNot(bigEndianBlock(c.block));
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string source = tmp / (name + ".exif"), moved = tmp / (name + "-moved.exif");
        fixtures::writeFile(source, c.block);
        const std::string block = movedNote(c.block, 1001);
        ASSERT_FALSE(block.empty());
        fixtures::writeFile(moved, block);
        const auto before = noteValues(source);
        EXPECT_GE(before.size(), c.minValues) << ::testing::PrintToString(before);
        EXPECT_EQ(before, noteValues(moved));
        if (!c.preview.empty()) {
            EXPECT_EQ(previewBytes(source), c.preview);
            EXPECT_EQ(previewBytes(moved), c.preview);
        }
    }
}

// A note is never turned value by value: it goes into a block of the other
// order only where its header names its order, or where the source block
// already held it in an order not its own; else it is left out, and why says so.
TEST(MakerNote, GoesOnlyWhereItReadsInItsOwnOrder) {
    struct Expect {
        const char* name;
        bool intoLittle, intoBig;
    };
    const Expect expected[] = {
        {"Olympus E-1 MM", false, true},  {"Olympus OM MM", true, true},
        {"Nikon Coolpix II", true, true}, {"Ricoh MM", false, true},
        {"Ricoh II", true, false},        {"JVC MM", false, true},
        {"Kodak MM", false, true},        {"Canon II", true, false},
        {"Minolta MM", false, true},      {"Canon little-endian in MM, moved", true, true},
    };
    const auto all = cases();
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const auto c = std::find_if(all.begin(), all.end(), [&](const Case& k) { return k.name == e.name; });
        ASSERT_NE(c, all.end());
        const auto note = noteOf(c->block);
        ASSERT_TRUE(note && note->structured());
        const ByteReader r(c->block, bigEndianBlock(c->block));
        for (bool big : {false, true}) {
            const bool can = big ? e.intoBig : e.intoLittle;
            EXPECT_EQ(note->canMove(big), can);
            EXPECT_EQ(note->whyNot(big).empty(), can);
            EXPECT_EQ(note->placedAt(r, 4000, big).empty(), !can);
            if (!can) {
                EXPECT_NE(note->whyNot(big).find("its values are not turned"), std::string::npos);
            }
        }
    }
}

// A note of a maker whose notes are directories, whose directory cannot be
// read, does not move and says why; a blob of no known layout moves only
// within its own order.
TEST(MakerNote, ANoteThatCannotBeReadStaysAndSaysWhy) {
    fixtures::Directory empty;
    const std::string canon = cameraBlock("Canon", "Canon EOS", false, std::string(40, '\xFF'), empty, Base::TIFF);
    // A directory of no entries: only the header's bytes remain.
    const auto note = noteOf(canon);
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->structured());
    EXPECT_FALSE(note->canMove(false));
    EXPECT_NE(note->whyNot(false).find("cannot be read"), std::string::npos);

    const std::string unknown =
        cameraBlock("Nokia", "6350", true, std::string("\0\0opaque bytes of a maker", 26), empty, Base::TIFF);
    const auto blob = noteOf(unknown);
    ASSERT_TRUE(blob);
    EXPECT_FALSE(blob->structured());
    EXPECT_TRUE(blob->canMove(true));
    EXPECT_FALSE(blob->canMove(false));
}

// The camera EXIF blocks of a Debian package, when it is installed: every
// note moves as exiftool reads it, or says why it cannot.
TEST(MakerNote, RealCameraNotesMoveAsExiftoolReadsThem) {
    const std::filesystem::path samples = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples";
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "golang-github-rwcarlsen-goexif-dev is not installed";
    fixtures::TempFolder tmp;
    int moved = 0;
    for (const auto& file : std::filesystem::directory_iterator(samples)) {
        const std::string jpeg = fixtures::readFile(file.path().string());
        const auto segment = jpeg.find(std::string("Exif\0\0", 6));
        if (segment == std::string::npos || segment < 4) continue;
        const std::size_t length = std::size_t(std::uint8_t(jpeg[segment - 2])) << 8 | std::uint8_t(jpeg[segment - 1]);
        const std::string block = jpeg.substr(segment + 6, length - 8);
        const auto note = noteOf(block);
        if (!note || !note->canMove(bigEndianBlock(block))) continue;
        SCOPED_TRACE(file.path().filename().string());
        const std::string source = tmp / "source.exif", result = tmp / "moved.exif";
        fixtures::writeFile(source, block);
        fixtures::writeFile(result, movedNote(block, 10));
        auto before = noteValues(source), after = noteValues(result);
        // A preview outside the block (the Olympus FE370's, after its
        // picture) cannot come along: its length reads 0 and the preview is
        // gone; nothing else changes.
        if (!note->previewsOutside().empty()) {
            auto length = [](const std::string& l) { return l.find("PreviewImageLength ") != std::string::npos; };
            EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& l) {
                return length(l) && l.ends_with(": 0");
            })) << ::testing::PrintToString(after);
            auto preview = [&](const std::string& l) {
                return length(l) || l.find("]       PreviewImage ") != std::string::npos;
            };
            std::erase_if(before, preview);
            std::erase_if(after, preview);
        }
        EXPECT_EQ(before, after);
        EXPECT_EQ(previewBytes(source), previewBytes(result));
        ++moved;
    }
    EXPECT_GT(moved, 20);
}

// A Ricoh note's 0x2001 value holds "[Ricoh Camera Info]\0", then a
// big-endian directory whose offsets count from the TIFF header, as a Caplio
// Pro G3 writes it in a little-endian block: it moves with its note, and its
// manufacture dates read as in the source wherever the note goes.
TEST(MakerNote, ARicohSubDirectoryAfterItsHeaderMovesWithItsNote) {
    fixtures::TempFolder tmp;
    using D = fixtures::Directory;
    std::string b = std::string("II*\0", 4) + std::string(4, '\0');
    auto le = [&](std::uint64_t v, int bytes) { D::append(b, v, bytes, false); };
    auto be = [&](std::uint64_t v, int bytes) { D::append(b, v, bytes, true); };
    auto entry = [&](auto put, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put(tag, 2), put(type, 2), put(count, 4), put(value, 4);
    };
    D::put(b, 4, 8, 4, false);
    le(2, 2);  // the first directory, at 8: Make and the EXIF pointer
    entry(le, 0x010F, 2, 6, 38);
    entry(le, 0x8769, 4, 1, 44);
    le(0, 4);
    b += std::string("RICOH\0", 6);  // 38
    le(1, 2);                         // the EXIF directory, at 44: the note
    entry(le, 0x927C, 7, 116, 62);
    le(0, 4);
    b += std::string("Ricoh\0\0\0", 8);  // the note, at 62; its directory at 70
    le(1, 2);
    entry(le, 0x2001, 7, 90, 88);
    le(0, 4);
    b += std::string("[Ricoh Camera Info]\0", 20);  // 88; the directory at 108
    be(2, 2);
    entry(be, 0x0004, 2, 20, 138);
    entry(be, 0x0005, 2, 20, 158);
    be(0, 4);
    b += std::string("2004:01:02 03:04:05\0", 20) + std::string("2004:02:03 04:05:06\0", 20);
    ASSERT_EQ(b.size(), 178u);
    const auto note = noteOf(b);
    ASSERT_TRUE(note && note->structured());
    EXPECT_EQ(note->maker(), "Ricoh");
    const std::string source = tmp / "ricoh.exif", moved = tmp / "ricoh-moved.exif";
    fixtures::writeFile(source, b);
    const std::string block = movedNote(b, 1001);
    ASSERT_FALSE(block.empty());
    fixtures::writeFile(moved, block);
    const auto before = noteValues(source);
    EXPECT_NE(std::find(before.begin(), before.end(),
                        "[Ricoh]         ManufactureDate1                : 2004:01:02 03:04:05"),
              before.end())
        << ::testing::PrintToString(before);
    EXPECT_EQ(before, noteValues(moved));
}
