/*
 * Decides from a note's first bytes and the block's Make which layout the note has, and lists what
 * some makers' directories hold beyond plain values. headers() gives an ordered list of rows, each
 * a test with the facts that apply once it passes: where the directory starts, how its byte order
 * is found, what its offsets count from, or that the note is a blob. of() turns a table name into
 * sub-directory tags and preview tag pairs, and subDirectory() looks a tag up among the former.
 * Rows overlap, so their order is part of the data: moving one can give a note to another maker.
 * Results point into constant tables that live as long as the program.
 */
#include "platform/metadata/MakerNoteLayout.h"

#include <cctype>
#include <regex>
#include <string>

namespace vx {

namespace {

using namespace std::string_view_literals;

using Sub = MakerNoteLayout::SubDirectory;
using Preview = MakerNoteLayout::Preview;

// Olympus: the camera settings, equipment, focus and image processing
// directories (0x2010 ... 0x5000), UNDEFINED blocks or LONG pointers.
constexpr Sub kOlympusSubs[] = {
    {0x2010, 0x2010}, {0x2020, 0x2020},        {0x2030, 0x2031},         {0x2040, 0x2040},
    {0x2050, 0x2050}, {0x2100, 0x2900, 0x100}, {0x3000, 0x5000, 0x1000},
};
// Each pair is the tag of the preview's offset, then the tag of its length. The 0x0088 pair is
// also Minolta's, and kHeaders gives notes starting "MINOL\0" or "CAMER\0" to Olympus.
constexpr Preview kOlympusPreviews[] = {{0x0101, 0x0102}, {0x0088, 0x0089}, {0x1036, 0x1037}, {0x0f04, 0x0f05}};
// Nikon: the preview directory (0x0011), whose JpgFromRaw start and length
// are its 0x0201 and 0x0202.
constexpr Sub kNikonSubs[] = {{0x0011, 0x0011}};
// Shared by the Nikon and Sony rows of kLayouts, so a change for one maker changes the other.
constexpr Preview kJpgFromRaw[] = {{0x0201, 0x0202}};
constexpr Preview kMinoltaPreviews[] = {{0x0088, 0x0089}};
// The numbers run backwards because the offset's tag comes first in a pair: here the offset is
// 0x0004 and the length 0x0003. The Casio2 row uses this pair too.
constexpr Preview kPentaxPreviews[] = {{0x0004, 0x0003}};
// Two separate previews, each with its own offset and length.
constexpr Preview kSigmaPreviews[] = {{0x001a, 0x001b}, {0x001c, 0x001d}};
// Canon's PreviewImageInfo (0x00B6): LONGs whose third is the length and sixth the offset.
constexpr Preview kCanonPreviews[] = {{0x00B6, 0x00B6, true, 5, 2}};
// Ricoh: 0x2001 holds "[Ricoh Camera Info]\0", then a big-endian directory
// whose offsets count from the TIFF header, as the note's do.
constexpr Sub kRicohSubs[] = {{0x2001, 0x2001, 1, 20, false, true}};

// Rows are found by exact name, so a name here must be spelled as the code that asks for it spells
// it. "Casio2" is the table named by the "QVC\0" and "DCI\0" header row, whose maker is plain
// "Casio".
constexpr MakerNoteLayout kLayouts[] = {
    {"Olympus", kOlympusSubs, kOlympusPreviews, false},
    {"Nikon", kNikonSubs, kJpgFromRaw, false},
    {"Sony", {}, kJpgFromRaw, false},
    {"Minolta", {}, kMinoltaPreviews, false},
    {"Pentax", {}, kPentaxPreviews, false},
    {"Casio2", {}, kPentaxPreviews, false},
    {"Sigma", {}, kSigmaPreviews, false},
    {"Canon", {}, kCanonPreviews, true},
    {"Ricoh", kRicohSubs, {}, false},
};

// Stands for a maker with no sub-directories or previews listed, such as Kodak, so that of() can
// return a reference in every case.
constexpr MakerNoteLayout kPlain = {"", {}, {}, false};

using Seen = MakerNoteLayout::Seen;
using Header = MakerNoteLayout::Header;
using Base = MakerNoteLayout::Base;

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Kodak's type 7 notes start with the camera's serial number.
bool kodakSerial(const ByteReader& b) {
    // Static, so the costly pattern is built once. The doubled backslash hands \x00 to the regex
    // engine; a real NUL in the literal would end the pattern early. For example "KABC 101A0001 "
    // matches: K, ABC, a space, 1, 01, A, 0001, then the closing space.
    static const std::regex serial("^[CK][A-Z0-9]{3} ?[A-Z0-9]{1,2}[0-9]{2}[A-Z0-9][0-9]{4}[ \\x00]");
    // The longest possible match is 15 bytes, so 24 are enough and a large note is not searched.
    // Starting at 0 keeps substr from throwing on an empty note.
    const std::string_view t = b.text().substr(0, 24);
    // Searching by iterators, not as a C string, lets the serial's closing NUL be seen.
    return std::regex_search(t.begin(), t.end(), serial);
}

// Trailing NULs are padding and are dropped first; a NUL further in counts as binary. So "OK\0\0"
// is text, but "A\0B" fails at its second byte.
bool printableText(const ByteReader& b) {
    const std::string_view t = b.text();
    std::size_t end = t.size();
    while (end > 0 && t[end - 1] == '\0') --end;
    // An empty or all-NUL note has no text to judge, and without this the loop would pass it as
    // printable.
    if (end == 0) return false;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = std::uint8_t(t[i]);
        // Tab, line feed, carriage return and printable ASCII pass. Bytes from 0x80 up fail, so
        // accented or UTF-8 text is not taken for text here.
        if (!(c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0x7E))) return false;
    }
    return true;
}

// Finds the word anywhere in the name, so it takes in makes that do not begin with "EASTMAN
// KODAK", which eastman() asks for.
bool kodak(const Seen& n) { return n.upper.find("KODAK") != std::string_view::npos; }
bool eastman(const Seen& n) { return n.makeStarts("EASTMAN KODAK"); }
// Looks at the two order letters alone, not the 42 after them, so a note that is just an order
// mark and a directory counts as well.
bool tiffHeader(const Seen& n) { return n.starts("MM") || n.starts("II"); }
// Both prefixes are needed, since "KONICA MINOLTA" does not start with "MINOLTA".
bool minolta(const Seen& n) { return n.makeStarts("KONICA MINOLTA") || n.makeStarts("MINOLTA"); }
bool ricoh(const Seen& n) { return n.makeStarts("RICOH") || n.makeStarts("PENTAX RICOH"); }

// exiftool's order of trying: a row that matches ends the search.
constexpr Header kHeaders[] = {
    {.matches = [](const Seen& n) { return n.starts("Apple iOS\0"sv); },
     .maker = "Apple",
     .ifd = 14,
     .orderAt = 12,
     .base = Base::Note},
    // Its own TIFF header at 10, whose offsets count from there.
    {.matches = [](const Seen& n) { return n.starts("Nikon\0\x02"sv); },
     .maker = "Nikon",
     .ifdOf =
         [](const ByteReader& note) {
             // The inner header has its order mark at 10 and its directory offset at 14, counted
             // from 10. An offset of 8 therefore gives a directory at 18. If the four bytes cannot
             // be read, the result is 10.
             return 10 + std::uint64_t(note.inOrder(note.startsWith("MM", 10)).u32(14).value_or(0));
         },
     .orderAt = 10,
     .base = Base::Note,
     .baseFromNote = 10},
    {.matches = [](const Seen& n) { return n.makeStarts("CANON"); }, .maker = "Canon"},
    {.matches = [](const Seen& n) { return n.starts("QVC\0"sv) || n.starts("DCI\0"sv); },
     .maker = "Casio",
     .table = "Casio2",
     .ifd = 6,
     .base = Base::TIFFOrNote},
    {.matches = [](const Seen& n) { return n.makeStarts("CASIO"); }, .maker = "Casio"},
    {.matches =
         [](const Seen& n) { return n.upper == "DJI" || n.makeStarts("FLIR SYSTEMS") || n.upper == "NINTENDO"; }},
    // The directory's offset is at 8, little-endian, from the note.
    {.matches = [](const Seen& n) { return n.starts("FUJIFILM") || n.starts("GENERALE"); },
     .maker = "FujiFilm",
     .ifdOf = [](const ByteReader& note) { return std::uint64_t(note.inOrder(false).u32(8).value_or(0)); },
     .fixedOrder = 0,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("GE\0\0"sv) || n.starts("GENIC\0"sv); },
     .maker = "GE",
     .ifd = 18,
     .base = Base::TIFFOrNote},
    {.matches = [](const Seen& n) { return n.starts("GE\x0c\0\0\0\x16\0\0\0"sv); },
     .maker = "FujiFilm",
     .ifd = 12,
     .fixedOrder = 0,
     .base = Base::Note,
     .baseFromNote = 6},
    {.matches = [](const Seen& n) { return n.upper == "HASSELBLAD"; }},
    {.matches = [](const Seen& n) { return n.starts("Hewlett-Packard") || n.starts("Vivitar"); },
     .maker = "HP",
     .scan = true},
    {.matches = [](const Seen& n) { return n.starts("610") && n.byte(3) <= 4; },
     .maker = "HP",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("IIII\x04\0"sv) || n.starts("IIII\x06\0"sv); },
     .maker = "HP",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("JVC "); }, .maker = "JVC", .ifd = 4},
    {.matches = [](const Seen& n) { return (n.makeStarts("JVC") || n.makeStarts("VICTOR")) && n.starts("VER:"); },
     .maker = "JVC",
     .blob = true,
     .anyOrder = true},
    // Kodak's many layouts, most of them blobs of its own.
    {.matches = [](const Seen& n) { return eastman(n) && n.starts("KDK"); },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // The sv suffix matters wherever a pattern holds a NUL: as a plain C string, "\x01\0"
             // would shrink to one byte and match far more notes. The second form reads 01 00,
             // then 00 or 01, then 00 00 00 04 00.
             return n.starts("Eastman Kodak", 8) ||
                    (n.starts("\x01\0"sv) && n.byte(2) <= 1 && n.starts("\0\0\0\x04\0"sv, 3));
         },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return eastman(n) && !tiffHeader(n) && !n.starts("AOC") && n.byte(12) == 7; },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // This compares the Make as it is spelled, so "EASTMAN KODAK COMPANY" does not pass
             // here. Notes with an order mark or an "AOC" start are left to later rows.
             return n.make.starts_with("Eastman Kodak") && n.starts("JPG", 41) && !tiffHeader(n) && !n.starts("AOC");
         },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // The first four bytes are 00, one of the four listed pairs, then 00, for example 00
             // 1A 18 00.
             return eastman(n) && n.byte(0) == 0 && n.byte(3) == 0 &&
                    (n.starts("\x1a\x18"sv, 1) || n.starts("\x3a\x08"sv, 1) || n.starts("\x59\xf8"sv, 1) ||
                     n.starts("\x14\x80"sv, 1));
         },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return kodak(n) && kodakSerial(n.note); },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // Checks that a bare directory could start at byte 0, first as big-endian, then as
             // little-endian: 2 to 127 entries, a first entry of type 1 to 12, and a zero upper
             // half in its value count. For example 00 10, any tag, 00 03 00 00 reads as 16
             // entries, the first of type 3.
             return kodak(n) && ((n.byte(0) == 0 && n.byte(1) >= 2 && n.byte(1) <= 0x7F && n.byte(4) == 0 &&
                                  n.byte(5) >= 1 && n.byte(5) <= 12 && n.byte(6) == 0 && n.byte(7) == 0) ||
                                 (n.byte(0) >= 2 && n.byte(0) <= 0x7F && n.byte(1) == 0 && n.byte(4) >= 1 &&
                                  n.byte(4) <= 12 && n.byte(5) == 0 && n.byte(8) == 0 && n.byte(9) == 0));
         },
     .maker = "Kodak",
     .scan = true},
    {.matches =
         [](const Seen& n) {
             // A full TIFF header with its directory at 8. It must be tried before the row for a
             // bare order mark, where the 2A would pass as a count of 42 entries and put the
             // directory at 2.
             return kodak(n) && (n.starts("MM\0\x2a\0\0\0\x08"sv) || n.starts("II\x2a\0\x08\0\0\0"sv));
         },
     .maker = "Kodak",
     .ifd = 8,
     .orderAt = 0,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("IIII") && (n.byte(4) == 2 || n.byte(4) == 3) && n.byte(5) == 0; },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // An order mark followed directly by the directory, so bytes 2 and 3 are an entry
             // count from 2 to 127 in the marked order.
             return kodak(n) && ((n.starts("MM\0"sv) && n.byte(3) >= 2 && n.byte(3) <= 0x7F) ||
                                 (n.starts("II") && n.byte(2) >= 2 && n.byte(2) <= 0x7F && n.byte(3) == 0));
         },
     .maker = "Kodak",
     .ifd = 2,
     .orderAt = 0},
    {.matches =
         [](const Seen& n) {
             // With the directory at 8, byte 8 is the low half of the entry count and may be
             // anything. Byte 9 keeps the count under 256, and bytes 10 and 11 make the first tag
             // 0.
             return n.starts("II\x2a\0\x08\0\0\0"sv) && n.byte(9) == 0 && n.byte(10) == 0 && n.byte(11) == 0;
         },
     .maker = "Kodak",
     .ifd = 8,
     .fixedOrder = 0,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("MM\0\x2a\0\0\0\x08\0\0\0"sv); },
     .maker = "Kodak",
     .ifd = 8,
     .fixedOrder = 1,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return kodak(n) && !n.starts("AOC\0"sv); },
     .maker = "Kodak",
     .blob = true,
     .anyOrder = true},
    // Its offsets count from each entry: all inside.
    {.matches = [](const Seen& n) { return n.starts("KYOCERA"); }, .maker = "Kyocera", .blob = true, .anyOrder = true},
    {.matches =
         [](const Seen& n) {
             // What is left after these exclusions is a directory with no header. Of the excluded
             // notes, those with "MINOL\0" or "CAMER\0" go to the Olympus row next, and the others
             // to the Minolta blob row after it.
             return minolta(n) && !(n.starts("MINOL") || n.starts("CAMER") || n.starts("MLY0") || n.starts("KC") ||
                                    n.starts("+M+M") || n.starts("\xd7"sv));
         },
     .maker = "Minolta"},
    {.matches = [](const Seen& n) { return n.starts("MINOL\0"sv) || n.starts("CAMER\0"sv); },
     .maker = "Olympus",
     .ifd = 8},
    {.matches = minolta, .maker = "Minolta", .blob = true, .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("MOT\0"sv); }, .maker = "Motorola", .ifd = 8, .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("Nikon\0\x01"sv); }, .maker = "Nikon", .ifd = 8, .fixedOrder = 0},
    {.matches = [](const Seen& n) { return n.makeStarts("NIKON"); }, .maker = "Nikon"},
    {.matches = [](const Seen& n) { return n.starts("OLYMP\0"sv) || n.starts("EPSON\0"sv); },
     .maker = "Olympus",
     .ifd = 8},
    {.matches = [](const Seen& n) { return n.starts("OLYMPUS\0"sv); },
     .maker = "Olympus",
     .ifd = 12,
     .orderAt = 8,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("OM SYSTEM\0"sv); },
     .maker = "Olympus",
     .ifd = 16,
     .orderAt = 12,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.upper == "LEICA"; }, .maker = "Leica", .ifd = 8},
    // Absolute file offsets: not read.
    {.matches = [](const Seen& n) { return n.starts("LEICA\0\x02\xff"sv); },
     .maker = "Leica",
     .ifd = 8,
     .base = Base::Note,
     .baseFromNote = -1},
    {.matches = [](const Seen& n) { return n.starts("LEICA\0\0\0"sv); },
     .maker = "Leica",
     .ifd = 8,
     .base = Base::Note,
     .baseFromNote = 8},
    {.matches = [](const Seen& n) { return n.starts("LEICA0"); }, .maker = "Leica", .ifd = 8, .base = Base::Note},
    {.matches =
         [](const Seen& n) {
             // The list holds no NUL, so a zero at byte 6 is not found; "LEICA\0\0\0" has its own
             // row above, with another base. Values not listed fall to the plain "LEICA\0" row,
             // which does not set the note as base.
             return n.starts("LEICA\0"sv) && n.byte(7) == 0 &&
                    std::string_view("\x01\x04\x05\x06\x07\x10\x1a").find(char(n.byte(6))) != std::string_view::npos;
         },
     .maker = "Leica",
     .ifd = 8,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("LEICA\0"sv); }, .maker = "Leica", .ifd = 8},
    {.matches = [](const Seen& n) { return n.starts("LEICA CAMERA AG\0"sv); }, .maker = "Leica", .ifd = 18},
    {.matches = [](const Seen& n) { return n.starts("Panasonic"); }, .maker = "Panasonic", .ifd = 12},
    {.matches = [](const Seen& n) { return n.makeStarts("PANASONIC") && n.starts("MKE"); },
     .maker = "Panasonic",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("AOC\0"sv) || n.makeStarts("ASAHI"); },
     .maker = "Pentax",
     .scan = true,
     .base = Base::TIFFOrNote},
    {.matches =
         [](const Seen& n) {
             // A Make of "PENTAX RICOH" also starts with "PENTAX", so its notes that begin with
             // three digits stop here and do not reach the Ricoh rows.
             return n.makeStarts("PENTAX") && isDigit(n.byte(0)) && isDigit(n.byte(1)) && isDigit(n.byte(2));
         },
     .maker = "Pentax",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("PENTAX \0"sv); },
     .maker = "Pentax",
     .ifd = 10,
     .orderAt = 8,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("S1\0\0\0\0\0\0\x0c\0\0\0"sv); },
     .maker = "Pentax",
     .ifd = 12,
     .base = Base::Note},
    {.matches = [](const Seen& n) { return n.starts("RICOH\0II"sv) || n.starts("RICOH\0MM"sv); },
     .maker = "Pentax",
     .ifd = 8,
     .orderAt = 6,
     .base = Base::Note},
    {.matches =
         [](const Seen& n) {
             // In the MM form byte 9, the low half of the entry count, is free, while the first
             // tag must be 0. This has to stay above the next row, which accepts any "MM\0*" start
             // and does not count offsets from the note.
             return ricoh(n) &&
                    ((n.starts("MM\0\x2a\0\0\0\x08\0"sv) && n.byte(10) == 0 && n.byte(11) == 0) ||
                     (n.starts("II\x2a\0\x08\0\0\0"sv) && n.byte(9) == 0 && n.byte(10) == 0 && n.byte(11) == 0));
         },
     .maker = "Ricoh",
     .ifd = 8,
     .base = Base::Note},
    {.matches =
         [](const Seen& n) {
             // Where no five bytes can be taken, first is empty and equals nothing. The string
             // copies the bytes, so it does not depend on the temporary reader.
             std::string first(n.note.sub(0, 5).value_or(ByteReader()).text());
             // The cast is required: toupper is undefined for a negative char, which bytes from
             // 0x80 up can be. Upper-casing lets "Ricoh" match as well as "RICOH".
             for (char& c : first) c = char(std::toupper(static_cast<unsigned char>(c)));
             // Each of these starts is followed by a directory at 8. A Ricoh note with none of
             // them goes to the blob row below.
             return ricoh(n) &&
                    (first == "RICOH" || n.starts("      ") || n.starts("MM\0\x2a"sv) || n.starts("II\x2a\0"sv));
         },
     .maker = "Ricoh",
     .ifd = 8},
    {.matches = ricoh, .maker = "Ricoh", .blob = true, .anyOrder = true},
    {.matches = [](const Seen& n) { return n.starts("STMN"); }, .maker = "Samsung", .blob = true},
    {.matches = [](const Seen& n) { return n.upper == "SAMSUNG"; },
     .maker = "Samsung",
     .scan = true,
     .base = Base::TIFFOrNote},
    {.matches = [](const Seen& n) { return n.makeStarts("SANYO"); },
     .maker = "Sanyo",
     .ifd = 8,
     .base = Base::TIFFOrNote},
    {.matches = [](const Seen& n) { return n.makeStarts("SIGMA") || n.makeStarts("FOVEON"); },
     .maker = "Sigma",
     .ifd = 10},
    {.matches =
         [](const Seen& n) {
             // The form of "SONY PIC" with two NULs before it has a directory; without them it is
             // a blob, in a later row. "SONY PI\0" cannot be confused with either, as its eighth
             // byte is a NUL and not a C.
             return n.starts("SONY DSC") || n.starts("SONY CAM") || n.starts("SONY MOBILE") ||
                    n.starts("\0\0SONY PIC\0"sv) || n.starts("VHAB     \0"sv);
         },
     .maker = "Sony",
     .ifd = 12},
    {.matches = [](const Seen& n) { return n.starts("SONY PI\0"sv); }, .maker = "Olympus", .ifd = 12},
    {.matches = [](const Seen& n) { return n.starts("PREMI\0"sv); }, .maker = "Olympus", .ifd = 8},
    {.matches = [](const Seen& n) { return n.starts("SONY PIC\0"sv); },
     .maker = "Sony",
     .blob = true,
     .anyOrder = true},
    {.matches = [](const Seen& n) { return n.makeStarts("SONY") && !n.starts("\x01\0"sv); }, .maker = "Sony"},
    {.matches = [](const Seen& n) { return n.starts("SEMC MS\0"sv); },
     .maker = "Sony",
     .ifd = 20,
     .base = Base::Note,
     .baseFromNote = 12},
    // A preview image only.
    {.matches = [](const Seen& n) { return n.starts("\xff\xd8\xff"sv); }, .blob = true, .anyOrder = true},
    {.matches = [](const Seen& n) { return printableText(n.note) || n.starts("LSI1\0"sv); },
     .blob = true,
     .anyOrder = true},
};

}  // namespace

// Null means the tag is not listed as a sub-directory for this maker. Otherwise the pointer is to
// the table's own entry, and the caller must not free it.
const MakerNoteLayout::SubDirectory* MakerNoteLayout::subDirectory(std::uint16_t tag) const {
    // The loop variable has to be a reference: with a copy, the returned address would dangle.
    for (const SubDirectory& s : subDirectories)
        if (s.has(tag)) return &s;
    return nullptr;
}

// Callers must try the rows from the first on and stop at the first match, since later rows are
// often broader, such as the bare Make tests for Minolta and Ricoh that follow their header tests.
std::span<const MakerNoteLayout::Header> MakerNoteLayout::headers() { return kHeaders; }

// The match is exact and minds case: "Casio2" finds the Pentax preview pair, while "Casio",
// "Kodak" and an empty name get the plain layout.
const MakerNoteLayout& MakerNoteLayout::of(std::string_view table) {
    for (const MakerNoteLayout& l : kLayouts)
        if (l.name == table) return l;
    return kPlain;
}

}  // namespace vx
