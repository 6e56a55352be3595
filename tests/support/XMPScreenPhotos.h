#pragma once
// Photographs whose XMP only a screen of the metadata's own extents reads
// right: packets spelt without the x:xmpmeta wrapper, under another prefix,
// compressed, in many nodes; look-alike text outside the XMP; packets not in
// UTF-8; an extension left out between other segments. Each result keeps its
// pixels and what is not left out, as exiftool reads it in the source.

#include "support/ImageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

struct XMPScreenPhotos {
    std::string
        around;  // a TIFF whose ImageDescription opens a wide packet and whose Software, behind the strip, closes it
    std::string trailing;    // a JPEG with a small unclosed packet and a closing tag after its end
    std::string nowrap;      // a JPEG whose packet of 6,000 properties has no x:xmpmeta wrapper
    std::string nodes;       // a TIFF whose packet holds 8 nodes of 4,000 fields each
    std::string compressed;  // a PNG whose compressed packet of 6,000 properties has a closing x:xmpmeta in a comment
    std::string latin1;      // a JPEG whose packet holds one Latin-1 byte ("Café")
    std::string utf16;       // a TIFF whose packet is in UTF-16
    std::string extension;   // a JPEG whose extension of 8,000 properties spans segments before its IPTC
};

namespace xmpscreen {

inline std::string repeat(std::size_t n, std::string (*one)(std::size_t)) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += one(i);
    return out;
}
inline std::string empties(std::size_t i) { return "<q:p" + std::to_string(i) + "/>"; }
inline std::string packet(const std::string& body, const char* wrapper = "x") {
    const std::string inner =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:q=\"http://example.com/q/\">" +
        body + "</rdf:Description></rdf:RDF>";
    if (!wrapper) return inner;
    const std::string w = wrapper;
    return "<" + w + ":xmpmeta xmlns:" + w + "=\"adobe:ns:meta/\">" + inner + "</" + w + ":xmpmeta>";
}
inline std::string title(const std::string& text) {
    return "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text + "</rdf:li></rdf:Alt></dc:title>";
}
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
inline void be32(std::string& out, std::uint32_t v) {
    out += {char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}
inline std::string segment(int marker, const std::string& payload) {
    return std::string{char(0xFF), char(marker), char((payload.size() + 2) >> 8), char((payload.size() + 2) & 0xFF)} +
           payload;
}
inline std::string xmpSegment(const std::string& text) {
    return segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0' + text);
}
// A 64 × 48 RGB TIFF, uncompressed, with a description before its strip, a
// Software tag behind it and, when given, an XMP tag behind that.
inline std::string tiff(const std::string& description, const std::string& software, const std::string& xmp) {
    constexpr std::uint32_t width = 64, height = 48, bytes = width * height * 3;
    std::string out = "II*";
    out += '\0';
    auto u16 = [&](std::uint32_t v) { out += {char(v & 0xFF), char(v >> 8 & 0xFF)}; };
    auto u32 = [&](std::uint32_t v) {
        out += {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
    };
    const std::uint32_t bits = 8, descriptionAt = 14, strip = descriptionAt + std::uint32_t(description.size()) + 1,
                        softwareAt = strip + bytes, xmpAt = softwareAt + std::uint32_t(software.size()) + 1,
                        directory = (xmpAt + std::uint32_t(xmp.size()) + 1) & ~1u;
    u32(directory);
    u16(8), u16(8), u16(8);
    out += description + '\0';
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width * 3; ++x) out += char((x * 5 + y * 9) % 256);
    out += software + '\0' + xmp + '\0';
    out.resize(directory, '\0');
    std::vector<std::array<std::uint32_t, 4>> entries = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 3, bits},
        {259, 3, 1, 1},     {262, 3, 1, 2},      {270, 2, std::uint32_t(description.size() + 1), descriptionAt},
        {273, 4, 1, strip}, {277, 3, 1, 3},      {278, 4, 1, height},
        {279, 4, 1, bytes}, {284, 3, 1, 1},      {305, 2, std::uint32_t(software.size() + 1), softwareAt}};
    if (!xmp.empty()) entries.push_back({700, 1, std::uint32_t(xmp.size()), xmpAt});
    u16(std::uint32_t(entries.size()));
    for (const auto& e : entries) {
        u16(e[0]), u16(e[1]), u32(e[2]);
        if (e[1] == 3 && e[2] == 1)
            u16(e[3]), u16(0);
        else
            u32(e[3]);
    }
    u32(0);
    return out;
}

}  // namespace xmpscreen

// exiftool's reading of one tag (-s3), or of its bytes (-b).
inline std::string exiftoolReads(const std::string& path, const std::string& tag, bool bytes = false) {
    std::string out;
    FILE* pipe = ::popen(
        ("exiftool -m " + std::string(bytes ? "-b -" : "-s3 -") + tag + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Empty paths when a photo cannot be written.
inline XMPScreenPhotos writeXMPScreenPhotos(const TempFolder& folder) {
    using namespace xmpscreen;
    XMPScreenPhotos p{folder / "around.tif", folder / "trailing.jpg",   folder / "nowrap.jpg",
                      folder / "nodes.tif",  folder / "compressed.png", folder / "latin1.jpg",
                      folder / "utf16.tif",  folder / "extension.jpg"};
    auto pattern = [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); };
    const std::string plainJPEG = folder / "plain.jpg";
    if (!writeImage(plainJPEG, 64, 48, 3, OIIO::TypeDesc::UINT8, pattern) ||
        !writeImage(p.compressed, 64, 48, 3, OIIO::TypeDesc::UINT8, pattern))
        return {};
    const std::string jpeg = readAll(plainJPEG);
    auto withSegments = [&](const std::string& segments) { return jpeg.substr(0, 2) + segments + jpeg.substr(2); };
    const std::string wide = repeat(6000, empties);

    writeAll(p.around, tiff("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + wide, "</x:xmpmeta>", ""));
    writeAll(p.trailing,
             withSegments(xmpSegment("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>")) + wide + "</x:xmpmeta>");
    writeAll(p.nowrap, withSegments(xmpSegment(packet(title("Harbour") + wide, nullptr))));
    std::string structs;
    for (int n = 0; n < 8; ++n)
        structs += "<q:s" + std::to_string(n) + " rdf:parseType=\"Resource\">" + repeat(4000, empties) + "</q:s" +
                   std::to_string(n) + ">";
    writeAll(p.nodes, tiff("a harbour", "Harbour Optics", packet(title("Harbour") + structs)));
    std::string commented = packet(title("Harbour") + wide);
    commented.insert(commented.find("<rdf:RDF"), "<!-- </x:xmpmeta> -->");
    writeAll(folder / "meta.xmp", commented);
    const bool compressed =
        std::system(("exiftool -q -m -z -overwrite_original '-XMP<=" + std::string(folder / "meta.xmp") + "' '" +
                     p.compressed + "' >/dev/null")
                        .c_str()) == 0;
    writeAll(p.latin1, withSegments(xmpSegment(packet(title("Caf\xE9")))));
    std::string utf16 = "\xFE\xFF";
    for (char c : packet(title("Harbour"))) utf16 += {'\0', c};
    writeAll(p.utf16, tiff("a harbour", "Harbour Optics", utf16));

    // An extension of 8,000 properties in pieces of 30,000 bytes, then the
    // IPTC record with a time as a camera wrote it, without a zone.
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    std::string segments =
        xmpSegment(packet("<xmpNote:HasExtendedXMP xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\">" + guid +
                          "</xmpNote:HasExtendedXMP>" + title("Harbour")));
    const std::string extension = packet(repeat(8000, empties), nullptr);
    for (std::size_t at = 0; at < extension.size(); at += 30000) {
        std::string piece = std::string("http://ns.adobe.com/xmp/extension/") + '\0' + guid;
        be32(piece, std::uint32_t(extension.size()));
        be32(piece, std::uint32_t(at));
        segments += segment(0xE1, piece + extension.substr(at, 30000));
    }
    const std::string dataSets =
        std::string("\x1C\x02\x00\x00\x02\x00\x04", 7) + std::string("\x1C\x02\x3C\x00\x06", 5) + "000000";
    std::string resource = std::string("Photoshop 3.0") + '\0' + "8BIM" + std::string("\x04\x04\0\0", 4);
    be32(resource, std::uint32_t(dataSets.size()));
    segments += segment(0xED, resource + dataSets);
    writeAll(p.extension, withSegments(segments));
    return compressed && exiftoolReads(p.compressed, "XMP-dc:Title") == "Harbour" ? p : XMPScreenPhotos{};
}

// Where a result differs from what it must hold of the source, as exiftool
// reads both: "Title: Harbour -> ", "pixels: flat".
inline std::vector<std::string> xmpScreenDiffers(const XMPScreenPhotos& photos, const std::string& source,
                                                 const std::string& result) {
    std::vector<std::string> differing;
    auto expect = [&](const std::string& what, const std::string& expected, const std::string& got) {
        if (expected != got) differing.push_back(what + ": " + expected + " -> " + got);
    };
    // The pixels are the photo's, never a blank: the rendered result spreads as the source does.
    if (auto in = OIIO::ImageInput::open(result)) {
        const OIIO::ImageSpec& spec = in->spec();
        std::vector<float> pixels(std::size_t(spec.width) * std::size_t(spec.height) * std::size_t(spec.nchannels));
        in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, pixels.data());
        float low = 1, high = 0;
        for (float v : pixels) low = std::min(low, v), high = std::max(high, v);
        if (high - low < 0.2f) differing.push_back("pixels: flat");
    } else {
        differing.push_back("pixels: unreadable");
    }
    const bool leftOut = source == photos.nowrap || source == photos.nodes || source == photos.compressed ||
                         source == photos.around || source == photos.trailing;
    expect("XMP-q", "", exiftoolReads(result, "XMP-q:all"));
    expect("HasExtendedXMP", "", exiftoolReads(result, "XMP-xmpNote:HasExtendedXMP"));
    std::string title = leftOut ? "" : exiftoolReads(source, "XMP-dc:Title");
    // exiftool shows the Latin-1 byte as it is; the result carries it as UTF-8.
    if (source == photos.latin1 && title.find('\xE9') != std::string::npos)
        title.replace(title.find('\xE9'), 1, "\xC3\xA9");
    // exiftool reads a UTF-16 packet only behind a packet header that names
    // it; the program converts the packet to UTF-8, as from any container,
    // and exiftool reads its title in the result.
    if (source == photos.utf16) title = "Harbour";
    expect("Title", title, exiftoolReads(result, "XMP-dc:Title"));
    if (source == photos.extension && result.find(".png") == std::string::npos &&
        result.find(".webp") == std::string::npos)
        expect("TimeCreated", exiftoolReads(source, "IPTC:TimeCreated", true),
               exiftoolReads(result, "IPTC:TimeCreated", true));
    return differing;
}

}  // namespace fixtures
