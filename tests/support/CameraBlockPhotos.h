#pragma once
// Photographs whose camera data exiv2's model of EXIF does not hold, or whose
// container exiv2 refuses or misreads, built as the cameras and programs
// write them: an Olympus maker's note with its 0x4000 sub-directory (offsets
// from the note's start), a Canon-style note (offsets from the TIFF header),
// PrintIM and EXIF tags in the first directory (as a Kodak writes them), a
// PNG with large compressed XMP and IPTC, a WebP whose big-endian EXIF holds
// the bytes "II*", and a JPEG whose IPTC record is damaged. A result must read
// in exiftool as its source does.

#include "support/ImageFixtures.h"
#include "support/LargeMetadataPhotos.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fixtures {

// A directory of a TIFF block, serialised little-endian.
struct Ifd {
    struct Entry {
        std::uint16_t tag = 0, type = 0;
        std::uint32_t count = 0;
        std::string data;
        std::shared_ptr<Ifd> sub;  // a sub-directory the entry points to
        std::string noteHeader;    // a maker's note: its header, then `sub`
        bool noteFromTIFF = false;
    };
    std::vector<Entry> entries;

    Ifd& raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::string data) {
        entries.push_back({tag, type, count, std::move(data), nullptr, {}, false});
        return *this;
    }
    Ifd& ascii(std::uint16_t tag, const std::string& text) {
        return raw(tag, 2, std::uint32_t(text.size() + 1), text + std::string(1, '\0'));
    }
    Ifd& shorts(std::uint16_t tag, std::vector<std::uint16_t> values) {
        std::string d;
        for (std::uint16_t v : values) d += char(v & 0xFF), d += char(v >> 8);
        return raw(tag, 3, std::uint32_t(values.size()), d);
    }
    Ifd& longs(std::uint16_t tag, std::vector<std::uint32_t> values) {
        std::string d;
        for (std::uint32_t v : values)
            for (int i = 0; i < 4; ++i) d += char(v >> (8 * i));
        return raw(tag, 4, std::uint32_t(values.size()), d);
    }
    Ifd& rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den, std::uint16_t type = 5) {
        std::string d;
        for (std::uint32_t v : {num, den})
            for (int i = 0; i < 4; ++i) d += char(v >> (8 * i));
        return raw(tag, type, 1, d);
    }
    Ifd& undefined(std::uint16_t tag, const std::string& bytes) {
        return raw(tag, 7, std::uint32_t(bytes.size()), bytes);
    }
    Ifd& directory(std::uint16_t tag, std::uint16_t type, Ifd sub) {
        entries.push_back({tag, type, 1, {}, std::make_shared<Ifd>(std::move(sub)), {}, false});
        return *this;
    }
    Ifd& makerNote(const std::string& header, Ifd note, bool fromTIFFHeader) {
        entries.push_back({0x927C, 7, 0, {}, std::make_shared<Ifd>(std::move(note)), header, fromTIFFHeader});
        return *this;
    }

    // Appends the directory to `out` at an even offset, its values behind it,
    // offsets counted from `base`; gives its offset.
    std::uint32_t place(std::string& out, std::size_t base) const {
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = char(v >> (8 * i));
        };
        if (out.size() % 2) out += '\0';
        const std::size_t table = out.size();
        out += char(entries.size() & 0xFF), out += char(entries.size() >> 8);
        for (const Entry& e : entries) {
            out += char(e.tag & 0xFF), out += char(e.tag >> 8), out += char(e.type & 0xFF), out += char(e.type >> 8);
            out += std::string(8, '\0');
            put32(out.size() - 8, e.count);
            if (!e.sub && e.data.size() <= 4) out.replace(out.size() - 4, e.data.size(), e.data);
        }
        out += std::string(4, '\0');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const std::size_t value = table + 2 + 12 * i + 8;
            if (!e.noteHeader.empty() || (e.tag == 0x927C && e.sub)) {
                if (out.size() % 2) out += '\0';
                const std::size_t start = out.size();
                out += e.noteHeader;
                e.sub->place(out, e.noteFromTIFF ? base : start);
                put32(value - 4, std::uint32_t(out.size() - start));
                put32(value, std::uint32_t(start - base));
            } else if (e.sub) {
                put32(value, e.sub->place(out, base));
            } else if (e.data.size() > 4) {
                if (out.size() % 2) out += '\0';
                put32(value, std::uint32_t(out.size() - base));
                out += e.data;
            }
        }
        return std::uint32_t(table - base);
    }

    // A little-endian TIFF block with this as its first directory.
    std::string block() const {
        std::string out("II*\0\0\0\0\0", 8);
        const std::uint32_t first = place(out, 0);
        for (int i = 0; i < 4; ++i) out[4 + std::size_t(i)] = char(first >> (8 * i));
        return out;
    }
};

// The JPEG with the block in an APP1 segment behind its first segment.
inline bool putExifSegment(const std::string& path, const std::string& tiff) {
    std::string jpeg = readFile(path);
    const std::string payload = "Exif" + std::string(2, '\0') + tiff;
    if (jpeg.size() < 6 || payload.size() + 2 > 65535) return false;
    std::size_t at = 2;
    if (std::uint8_t(jpeg[2]) == 0xFF && std::uint8_t(jpeg[3]) == 0xE0)
        at = 4 + (std::size_t(std::uint8_t(jpeg[4])) << 8 | std::uint8_t(jpeg[5]));
    std::string segment = "\xFF\xE1";
    segment += char((payload.size() + 2) >> 8), segment += char((payload.size() + 2) & 0xFF);
    jpeg.insert(at, segment + payload);
    writeFile(path, jpeg);
    return true;
}

// The PNG with its XMP chunk's text deflated, as some programs write it
// (exiftool never compresses XMP).
inline bool compressXMPChunk(const std::string& path) {
    std::string png = readFile(path);
    const std::string keyword("iTXtXML:com.adobe.xmp\0\0\0", 24);
    const std::size_t at = png.find(keyword);
    if (at < 4) return false;
    auto be32 = [&](std::size_t i) {
        return std::size_t(std::uint8_t(png[i])) << 24 | std::size_t(std::uint8_t(png[i + 1])) << 16 |
               std::size_t(std::uint8_t(png[i + 2])) << 8 | std::uint8_t(png[i + 3]);
    };
    const std::size_t length = be32(at - 4), body = at + 4, textAt = body + 22;  // keyword, flags, two empty fields
    if (png[body + 20] != 0 || png[body + 21] != 0) return false;
    std::string deflated(compressBound(uLong(length)), '\0');
    uLongf size = uLongf(deflated.size());
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(png.data() + textAt),
                  uLong(body + length - textAt), 9) != Z_OK)
        return false;
    deflated.resize(size);
    std::string data = png.substr(at, 4 + 18) + std::string("\x01\0\0\0", 4) + deflated;
    std::string chunk(4, '\0');
    for (int i = 0; i < 4; ++i) chunk[std::size_t(i)] = char((data.size() - 4) >> (24 - 8 * i));
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    chunk += data;
    for (int i = 0; i < 4; ++i) chunk += char(crc >> (24 - 8 * i));
    png.replace(at - 4, length + 12, chunk);
    writeFile(path, png);
    return true;
}

struct CameraBlockPhotos {
    std::string olympus;   // JPEG: Olympus note with a 0x4000 sub-directory, PrintIM, EXIF tags in IFD0
    std::string canon;     // JPEG: a note whose offsets count from the TIFF header
    std::string largePNG;  // PNG: XMP deflated to 185 KB, a 100 KB IPTC record
    std::string webp;      // WebP: big-endian EXIF whose Artist holds "II*"
    std::string iptcJPEG;  // JPEG: the IPTC record's last data set runs past its end
    static constexpr const char* kSerial = "BHP214009";
};

inline CameraBlockPhotos writeCameraBlockPhotos(const TempFolder& folder) {
    CameraBlockPhotos p{folder / "olympus.jpg", folder / "canon.jpg", folder / "large.png", folder / "bigendian.webp",
                        folder / "iptc.jpg"};
    auto pixels = [](int x, int y, int c) { return double((x * 7 + y * 3 + c * 60) % 256); };
    auto exiftool = [](const std::string& arguments, const std::string& path) {
        return std::system(
                   ("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()) == 0;
    };
    bool ok = true;
    for (const std::string& path : {p.olympus, p.canon, p.largePNG, p.webp, p.iptcJPEG})
        ok = ok && writeImage(path, 48, 32, 3, OIIO::TypeDesc::UINT8, pixels);

    // Olympus: the camera's main directory again under 0x4000, with the serial number.
    Ifd mainInfo;
    mainInfo.ascii(0x0207, "D4456")
        .ascii(0x0404, CameraBlockPhotos::kSerial)
        .shorts(0x0200, {2, 1, 0})
        .raw(0x0209, 7, 32, std::string("OLYMPUS DIGITAL CAMERA") + std::string(10, '\0'));
    Ifd equipment;
    equipment.undefined(0x0000, "0100").ascii(0x0201, "4011001").ascii(0x0203, "OLYMPUS M.12-40mm F2.8");
    Ifd olympusNote;
    olympusNote.undefined(0x0000, "0100").directory(0x2010, 13, equipment).directory(0x4000, 13, mainInfo);
    Ifd exifOlympus;
    exifOlympus.rational(0x829A, 1, 125)
        .ascii(0x9003, "2026:04:05 10:11:12")
        .makerNote(std::string("OLYMPUS\0II\x03\0", 12), olympusNote, false);
    std::string printIM = std::string(
                              "PrintIM\0"
                              "0300",
                              12) +
                          std::string("\0\0\x02\0", 4);
    printIM += std::string("\x01\0\x16\0\x16\0", 6) + std::string("\x02\0\0\0\0\x01", 6);
    Ifd ifd0;
    ifd0.ascii(0x010F, "OLYMPUS IMAGING CORP.").ascii(0x0110, "E-M1").shorts(0x0112, {1});
    // EXIF tags as a Kodak writes them into the first directory as well.
    ifd0.rational(0x829A, 1, 60)
        .rational(0x829D, 28, 10)
        .shorts(0x8822, {2})
        .shorts(0x8827, {200})
        .rational(0x9201, 5906, 1000, 10)
        .rational(0x9202, 297, 100)
        .rational(0x9204, 0, 3, 10)
        .rational(0x9205, 297, 100)
        .shorts(0x9207, {5})
        .shorts(0x9209, {16})
        .rational(0x920A, 123, 10);
    ifd0.undefined(0xC4A5, printIM).directory(0x8769, 4, exifOlympus);
    ok = ok && putExifSegment(p.olympus, ifd0.block());

    // Canon: a note whose values' offsets count from the TIFF header.
    Ifd canonNote;
    canonNote.ascii(0x0006, "Canon EOS 5D Mark IV")
        .ascii(0x0007, "Firmware Version 1.3.3")
        .longs(0x000C, {2512345678u})
        .ascii(0x0095, "EF24-105mm f/4L IS II USM");
    Ifd exifCanon;
    exifCanon.rational(0x829A, 1, 200).makerNote("", canonNote, true);
    Ifd canon0;
    canon0.ascii(0x010F, "Canon").ascii(0x0110, "Canon EOS 5D Mark IV").directory(0x8769, 4, exifCanon);
    ok = ok && putExifSegment(p.canon, canon0.block());

    // PNG: compressed text past exiv2's limit (random letters compress little).
    std::mt19937 random(87);
    std::string letters;
    while (letters.size() < 300000) letters += char('a' + random() % 26);
    {
        std::ofstream(folder / "letters.txt") << letters;
        std::ofstream keywords(folder / "keywords.args");  // too long for one command line
        for (int i = 0; i < 3000; ++i) keywords << "-IPTC:Keywords=keyword-" << i << "-harbour-pier-sea\n";
    }
    ok = ok &&
         exiftool("-EXIF:Make=Harbour -XMP-dc:Title=Harbour '-XMP-dc:Description<=" + (folder / "letters.txt") +
                      "' -@ '" + (folder / "keywords.args") + "'",
                  p.largePNG) &&
         compressXMPChunk(p.largePNG);

    // WebP: big-endian EXIF; the Artist's bytes read as a little-endian TIFF header.
    ok = ok && exiftool(
                   "-ExifByteOrder=MM -EXIF:Make=Harbour -EXIF:Model=Pier '-EXIF:Artist=Studio II*' "
                   "-EXIF:ExposureTime=1/250 -XMP-dc:Title=Harbour",
                   p.webp);

    // JPEG: the record's last data set claims more bytes than the record holds.
    ok = ok && exiftool("-IPTC:City=Porto -IPTC:Keywords=harbour -IPTC:Keywords=pier -IPTC:Caption-Abstract=Evening",
                        p.iptcJPEG);
    if (ok) {
        std::string jpeg = readFile(p.iptcJPEG);
        const std::string caption = std::string("\x1C\x02\x78\0\x07", 5) + "Evening";
        const std::size_t at = jpeg.find(caption);
        ok = at != std::string::npos;
        if (ok) jpeg[at + 4] = char(0x70);  // 0x0070 bytes where 7 stand
        writeFile(p.iptcJPEG, jpeg);
    }
    return ok ? p : CameraBlockPhotos{};
}

// exiftool's reading of a file's tags of a group ("MakerNotes", "PrintIM"),
// one "Group:Name=value" a line, without the file's own.
inline std::vector<std::string> exiftoolGroup(const std::string& path, const std::string& selection) {
    std::vector<std::string> lines;
    FILE* pipe = ::popen(("exiftool -G1 -a -s -n -q -q -f " + selection + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    ::pclose(pipe);
    return lines;
}

// Where a result reads in exiftool otherwise than its source, for what the
// photo is made to show: the source's lines the result lacks ("< ...") and
// the result's the source lacks ("> ...").
inline std::vector<std::string> cameraBlockDiffers(const CameraBlockPhotos& photos, const std::string& source,
                                                   const std::string& result) {
    std::vector<std::string> selections;
    if (source == photos.olympus)
        selections = {"-MakerNotes:all", "-PrintIM:all",
                      "-IFD0:ExposureTime -IFD0:FNumber -IFD0:ExposureProgram -IFD0:ISO -IFD0:ShutterSpeedValue "
                      "-IFD0:ApertureValue -IFD0:ExposureCompensation -IFD0:MaxApertureValue -IFD0:MeteringMode "
                      "-IFD0:Flash -IFD0:FocalLength",
                      "-ExifIFD:ExposureTime -ExifIFD:DateTimeOriginal"};
    if (source == photos.canon) selections = {"-MakerNotes:all", "-ExifIFD:ExposureTime"};
    if (source == photos.largePNG) selections = {"-XMP-dc:all", "-IPTC:Keywords", "-EXIF:Make"};
    if (source == photos.webp) selections = {"-EXIF:Make -EXIF:Model -EXIF:Artist -EXIF:ExposureTime", "-XMP-dc:Title"};
    if (source == photos.iptcJPEG) selections = {"-IPTC:City -IPTC:Keywords -IPTC:Caption-Abstract"};
    std::string all;
    for (const std::string& selection : selections) all += " " + selection;
    // One exiftool run a file (the source's kept): a busy machine starts perl slowly.
    static std::map<std::string, std::vector<std::string>> sources;
    const std::string key = source + "\n" + all;
    if (!sources.count(key)) sources[key] = exiftoolGroup(source, all);
    const std::vector<std::string>& before = sources[key];
    const std::vector<std::string> after = exiftoolGroup(result, all);
    auto shown = [](const std::string& l) { return l.size() > 120 ? l.substr(0, 120) + "..." : l; };
    std::vector<std::string> differing;
    for (const auto& l : before)
        if (std::find(after.begin(), after.end(), l) == after.end()) differing.push_back("< " + shown(l));
    for (const auto& l : after)
        if (std::find(before.begin(), before.end(), l) == before.end()) differing.push_back("> " + shown(l));
    if (before.empty()) differing.push_back("the source reads empty");
    return differing;
}

}  // namespace fixtures
