#pragma once
// Photographs whose metadata blocks must be read one by one: an EXIF block
// exiftool calls a "Bad IFD0 directory" beside sound XMP and IPTC (JPEG, PNG,
// WebP), a stray "Exif" segment before a JPEG's own, a web JPEG whose camera
// values are in its XMP alone, TIFFs whose XMP the toolkit cannot read as it
// is (a Latin-1 byte, UTF-16, no end tag), a packet of nothing but an
// orientation, and one whose descriptions name different subjects or none.
// A result must read in exiftool as its source does.

#include "support/ImageFixtures.h"
#include "support/XMPScreenPhotos.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fixtures {

struct BlockDamagePhotos {
    std::string badJPEG, badPNG, badWebP;  // the EXIF's first directory lies past its block
    std::string strayJPEG;                 // a 52-byte "Exif" segment before the camera's
    std::string webJPEG;                   // XMP with a camera, a creation date, exposure values; no EXIF
    std::string latin1TIFF, utf16TIFF, unclosedTIFF;
    std::string orientationJPEG;  // XMP of nothing but tiff:Orientation, beside EXIF
    std::string subjectsJPEG;     // descriptions naming two subjects and none, with stale properties
    // exiftool's tags of each photo that its result must read as it does.
    std::map<std::string, std::string> selections;
};

namespace blockdamage {

// The offset of the EXIF block's first directory pointed past the block.
inline bool damageFirstDirectory(const std::string& path) {
    std::string b = readFile(path);
    std::size_t at = std::string::npos;
    if (b.compare(0, 2, "\xFF\xD8") == 0) {
        at = b.find(std::string("Exif\0\0", 6));
        if (at != std::string::npos) at += 6;
    } else if (b.compare(0, 4, "\x89PNG") == 0) {
        at = b.find("eXIf");
        if (at != std::string::npos) at += 4;
    } else if (b.compare(0, 4, "RIFF") == 0) {
        at = b.rfind("EXIF");
        if (at != std::string::npos) at += 8;
        if (at != std::string::npos && b.compare(at, 6, std::string("Exif\0\0", 6)) == 0) at += 6;
    }
    if (at == std::string::npos || at + 8 > b.size()) return false;
    const bool big = b[at] == 'M';
    const std::uint32_t past = 0x00FFFF00;
    for (int i = 0; i < 4; ++i) b[at + 4 + std::size_t(i)] = char(past >> (big ? 24 - 8 * i : 8 * i));
    if (b.compare(0, 4, "\x89PNG") == 0) {
        // The chunk's CRC made right again, so only the block is damaged.
        const std::size_t chunk = at - 4;
        const std::uint32_t length = std::uint32_t(std::uint8_t(b[chunk - 4])) << 24 |
                                     std::uint32_t(std::uint8_t(b[chunk - 3])) << 16 |
                                     std::uint32_t(std::uint8_t(b[chunk - 2])) << 8 | std::uint8_t(b[chunk - 1]);
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = chunk; i < chunk + 4 + length; ++i) {
            crc ^= std::uint8_t(b[i]);
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i) b[chunk + 4 + length + std::size_t(i)] = char(crc >> (24 - 8 * i));
    }
    writeFile(path, b);
    return true;
}

// The JPEG with a segment of an editor's before its first APP1 segment.
inline bool insertBeforeFirstAPP1(const std::string& path, const std::string& segment) {
    std::string b = readFile(path);
    const std::size_t at = b.find("\xFF\xE1");
    if (at == std::string::npos) return false;
    b.insert(at, segment);
    writeFile(path, b);
    return true;
}

inline bool exiftool(const std::string& arguments, const std::string& path) {
    return std::system(("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()) == 0;
}

// exiftool's lines of the selection, "[Group] Name : value", sorted.
inline std::set<std::string> reading(const std::string& path, const std::string& selection) {
    std::set<std::string> lines;
    FILE* pipe = ::popen(("exiftool -G1 -a -s -n -q -q " + selection + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.insert(text);
    }
    ::pclose(pipe);
    return lines;
}

}  // namespace blockdamage

// Empty paths when a photo cannot be made.
inline BlockDamagePhotos writeBlockDamagePhotos(const TempFolder& folder) {
    using namespace blockdamage;
    BlockDamagePhotos p{folder / "bad-exif.jpg",
                        folder / "bad-exif-png.png",
                        folder / "bad-exif-webp.webp",
                        folder / "stray.jpg",
                        folder / "web.jpg",
                        folder / "latin1.tif",
                        folder / "utf16.tif",
                        folder / "unclosed.tif",
                        folder / "orientation.jpg",
                        folder / "subjects.jpg",
                        {}};
    auto pixels = [](int x, int y, int c) { return double((x * 7 + y * 3 + c * 60) % 256); };
    bool ok = true;
    for (const std::string& path :
         {p.badJPEG, p.badPNG, p.badWebP, p.strayJPEG, p.webJPEG, p.orientationJPEG, p.subjectsJPEG})
        ok = ok && writeImage(path, 48, 32, 3, OIIO::TypeDesc::UINT8, pixels);
    if (!ok) return {};

    // Sound XMP and IPTC beside an EXIF block whose first directory is not there.
    const std::string blocks =
        "-EXIF:Make=Harbour -EXIF:Model=Pier -XMP-dc:Title=Harbour -XMP-dc:Creator=Ana "
        "-XMP-xmp:Rating=3 -IPTC:City=Porto -IPTC:Keywords=pier -IPTC:Keywords=sea";
    for (const std::string& path : {p.badJPEG, p.badPNG, p.badWebP})
        ok = ok && exiftool(blocks, path) && damageFirstDirectory(path);

    // An editor's stray segment, not in TIFF layout, before the camera's EXIF.
    ok =
        ok &&
        exiftool(
            "-EXIF:Make=Apple '-EXIF:Model=iPhone 4S' -EXIF:ExposureTime=1/120 -EXIF:ISO=64 "
            "-XMP-dc:Title=Harbour -XMP-xmp:Rating=4",
            p.strayJPEG) &&
        insertBeforeFirstAPP1(p.strayJPEG, xmpscreen::segment(0xE1, std::string("Exif\0\0", 6) + std::string(44, 'x')));

    // A web JPEG: the camera's values in XMP alone.
    ok = ok && exiftool(
                   "-all= -XMP-tiff:Make=Nikon -XMP-tiff:Model=D850 '-XMP-xmp:CreateDate=2020:01:02 03:04:05' "
                   "-XMP-exif:ExposureTime=1/60 -XMP-exif:FNumber=2.8 -XMP-exif:ISO=800 "
                   "-XMP-tiff:XResolution=300 -XMP-tiff:YResolution=300 -XMP-dc:Creator=Ana "
                   "-XMP-dc:Title=Harbour",
                   p.webJPEG);

    // TIFFs whose packet the toolkit cannot read as it is.
    using xmpscreen::packet, xmpscreen::title;
    writeFile(p.latin1TIFF, xmpscreen::tiff("a harbour", "Harbour Optics", packet(title("Caf\xE9"))));
    // UTF-16 big-endian, its byte-order mark where the packet's header says.
    const std::string wrapped = "<?xpacket begin=\"\x01\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
                                packet(title("Harbour")) + "<?xpacket end=\"w\"?>";
    std::string utf16;
    for (char c : wrapped) utf16 += c == '\x01' ? std::string("\xFE\xFF") : std::string{'\0', c};
    writeFile(p.utf16TIFF, xmpscreen::tiff("a harbour", "Harbour Optics", utf16));
    std::string unclosed = packet(title("Harbour"));
    unclosed.erase(unclosed.rfind("</x:xmpmeta>"));
    writeFile(p.unclosedTIFF, xmpscreen::tiff("a harbour", "Harbour Optics", unclosed));

    // XMP of nothing but the orientation the pixels are turned by.
    ok = ok && exiftool("-EXIF:Make=Harbour -XMP-tiff:Orientation#=6", p.orientationJPEG);

    // Descriptions naming two subjects and none, which other readers take as
    // they are; the pixels' sizes and the orientation make the writer read it.
    const std::string subjects =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
        title("Harbour") +
        "</rdf:Description>"
        "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"2\"/>"
        "<rdf:Description rdf:about=\"uuid:0b8a7c1e-ba3e-11da-ad31-d33d75182f1b\" "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" tiff:Orientation=\"1\" "
        "exif:PixelXDimension=\"48\" photoshop:City=\"Porto\"/>"
        "</rdf:RDF></x:xmpmeta>";
    {
        std::string jpeg = readFile(p.subjectsJPEG);
        jpeg.insert(2, xmpscreen::xmpSegment(subjects));
        writeFile(p.subjectsJPEG, jpeg);
    }
    if (!ok) return {};

    const std::string kept = "-XMP-dc:all -XMP-xmp:Rating -IPTC:City -IPTC:Keywords";
    p.selections = {
        {p.badJPEG, kept},
        {p.badPNG, kept},
        {p.badWebP, kept},
        {p.strayJPEG, "-EXIF:Make -EXIF:Model -EXIF:ExposureTime -EXIF:ISO -XMP-dc:Title -XMP-xmp:Rating"},
        {p.webJPEG, "-XMP:all"},
        {p.latin1TIFF, "-XMP-dc:Title"},
        {p.utf16TIFF, "-XMP-dc:Title"},
        {p.unclosedTIFF, "-XMP-dc:Title"},
        {p.orientationJPEG, "-EXIF:Make"},
        {p.subjectsJPEG, "-XMP-dc:Title -XMP-xmp:Rating -XMP-photoshop:City"},
    };
    // Each source reads in exiftool as the case needs.
    auto warns = [](const std::string& path, const std::string& warning) {
        for (const std::string& line : reading(path, "-Warning"))
            if (line.find(warning) != std::string::npos) return true;
        return false;
    };
    for (const std::string& path : {p.badJPEG, p.badPNG, p.badWebP})
        ok = ok && warns(path, "Bad IFD0 directory") && reading(path, "-XMP-dc:Title").size() == 1;
    ok = ok && reading(p.strayJPEG, "-EXIF:Model").size() == 1 && reading(p.webJPEG, "-EXIF:all").empty() &&
         reading(p.utf16TIFF, "-XMP-dc:Title").size() == 1 && reading(p.subjectsJPEG, "-XMP-dc:Title").size() == 1;
    return ok ? p : BlockDamagePhotos{};
}

// Where a result reads in exiftool otherwise than its source, for what the
// photo is made to show: the source's lines the result lacks ("< ...") and
// the result's the source lacks ("> ..."). A Latin-1 byte reads as UTF-8 in
// the result, as the program carries text.
inline std::vector<std::string> blockDamageDiffers(const BlockDamagePhotos& photos, const std::string& source,
                                                   const std::string& result) {
    const auto found = photos.selections.find(source);
    if (found == photos.selections.end()) return {"no selection for " + source};
    std::set<std::string> before = blockdamage::reading(source, found->second);
    const std::set<std::string> after = blockdamage::reading(result, found->second);
    // A result in another format keeps what that format holds.
    const bool webp = result.size() >= 5 && result.compare(result.size() - 5, 5, ".webp") == 0;
    if (webp) std::erase_if(before, [](const std::string& l) { return l.starts_with("[IPTC]"); });
    std::set<std::string> converted;
    for (std::string line : before) {
        if (const std::size_t at = line.find('\xE9'); at != std::string::npos) line.replace(at, 1, "\xC3\xA9");
        converted.insert(line);
    }
    std::vector<std::string> differing;
    for (const auto& l : converted)
        if (!after.count(l)) differing.push_back("< " + l);
    for (const auto& l : after)
        if (!converted.count(l)) differing.push_back("> " + l);
    return differing;
}

// The EXIF tags of a result that this program writes into every result of
// its own (the software, the colour space and the pixels' layout): a source
// without EXIF gives its result nothing else.
inline std::vector<std::string> exifOtherThanTheProgramsOwn(const std::string& result) {
    static const std::set<std::string> own = {
        "Orientation", "XResolution", "YResolution", "ResolutionUnit", "Software", "YCbCrPositioning", "ExifVersion",
        "FlashpixVersion", "ColorSpace", "ExifImageWidth", "ExifImageHeight", "ComponentsConfiguration",
        // A TIFF's own directory, which lays out its pixels.
        "ImageWidth", "ImageHeight", "BitsPerSample", "Compression", "PhotometricInterpretation", "StripOffsets",
        "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "PlanarConfiguration", "Predictor", "SampleFormat",
        "ExtraSamples"};
    std::vector<std::string> others;
    for (const std::string& line : blockdamage::reading(result, "-EXIF:all")) {
        const std::size_t close = line.find(']'), colon = line.find(" : ");
        if (close == std::string::npos || colon == std::string::npos) continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!own.count(name)) others.push_back(line);
    }
    // The resolution is the program's own (72 per inch) where the source stated none.
    for (const std::string& line : blockdamage::reading(result, "-EXIF:XResolution"))
        if (line.find(": 72") == std::string::npos) others.push_back(line);
    return others;
}

}  // namespace fixtures
