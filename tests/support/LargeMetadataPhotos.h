#pragma once
// Photographs whose metadata is larger than a JPEG segment or than the work
// on it may cost, written with exiftool as other software writes them: each
// result must keep what its format holds and say what it leaves out.

#include "support/HeifWriter.h"
#include "support/ImageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

struct LargeMetadataPhotos {
    std::string dpi300;       // a JPEG at 300 pixels per inch
    std::string longComment;  // a TIFF whose UserComment holds 100,000 characters
    std::string extendedXMP;  // a JPEG whose 200,000-character description is in extended XMP segments
    std::string edgeExif;     // a PNG whose EXIF block is 65,560 bytes, beside XMP and IPTC
    std::string wideXMP;      // a HEIC whose XMP names 40,000 properties of its pixels
    std::string description;  // the extended XMP's description
    static constexpr const char* kMake = "Harbour Optics";
    static constexpr std::size_t kCommentBytes = 100000, kEdgeExifBytes = 65560, kWideProperties = 40000;
};

// The length of a PNG's EXIF chunk, or 0.
inline std::size_t pngExifChunkBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t(std::uint8_t(png[at])) << 24 |
                                   std::size_t(std::uint8_t(png[at + 1])) << 16 |
                                   std::size_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
        if (png.compare(at + 4, 4, "eXIf") == 0) return length;
        at += 12 + length;
    }
    return 0;
}

// Empty paths when a photo cannot be written.
inline LargeMetadataPhotos writeLargeMetadataPhotos(const TempFolder& folder) {
    using Photos = LargeMetadataPhotos;
    Photos p{folder / "dpi300.jpg", folder / "comment.tif", folder / "extended.jpg",
             folder / "edge.png",   folder / "wide.heic",   {}};
    auto pixels = [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); };
    auto exiftool = [](const std::string& arguments, const std::string& path) {
        return std::system(
                   ("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()) == 0;
    };
    auto textFile = [&](const std::string& name, const std::string& text) {
        const std::string path = folder / name;
        std::ofstream(path) << text;
        return path;
    };
    const std::string make = std::string("'-EXIF:Make=") + Photos::kMake + "' ";
    bool ok = true;
    for (const std::string& path : {p.dpi300, p.longComment, p.extendedXMP, p.edgeExif})
        ok = ok && writeImage(path, 64, 48, 3, OIIO::TypeDesc::UINT8, pixels);
    ok = ok && exiftool(make + "-EXIF:XResolution=300 -EXIF:YResolution=300 -EXIF:ResolutionUnit#=2", p.dpi300);
    ok =
        ok &&
        exiftool(make + "'-EXIF:UserComment<=" + textFile("comment.txt", std::string(Photos::kCommentBytes, 'c')) + "'",
                 p.longComment);
    while (p.description.size() < 200000)
        p.description += "Harbour at dawn, line " + std::to_string(p.description.size()) + ". ";
    ok = ok &&
         exiftool(
             make + "-XMP-dc:Title=Harbour '-XMP-dc:Description<=" + textFile("description.txt", p.description) + "'",
             p.extendedXMP);
    // The comment's length that makes the block the size wanted.
    std::size_t comment = 65000;
    for (int round = 0; ok && round < 3; ++round) {
        ok = exiftool(make + "-IPTC:Keywords=harbour -XMP-dc:Title=Harbour '-EXIF:UserComment<=" +
                          textFile("edge.txt", std::string(comment, 'e')) + "'",
                      p.edgeExif);
        const std::size_t bytes = pngExifChunkBytes(p.edgeExif);
        if (bytes == Photos::kEdgeExifBytes) break;
        comment = comment + Photos::kEdgeExifBytes - bytes;
    }
    ok = ok && pngExifChunkBytes(p.edgeExif) == Photos::kEdgeExifBytes;
    std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">";
    for (std::size_t i = 0; i < Photos::kWideProperties; ++i) {
        const std::string name = "tiff:YCbCrCoefficients" + std::to_string(i);
        packet += "<" + name + ">1</" + name + ">";
    }
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    ok = ok && writeHEIC(p.wideXMP, 64, 48, 8, std::vector<std::uint16_t>(64 * 48 * 3, 120), {}, packet).empty() &&
         exiftool(make, p.wideXMP);
    return ok ? p : Photos{};
}

// exiftool's reading of one tag, whole (-b).
inline std::string exiftoolValue(const std::string& path, const std::string& tag, bool printed = false) {
    std::string out;
    FILE* pipe = ::popen(
        ("exiftool " + std::string(printed ? "-s3 -" : "-b -") + tag + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    ::pclose(pipe);
    if (printed)
        while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Where a result of one of the photos differs from what its format can hold
// of the source, as exiftool reads both: "UserComment: 100000 bytes -> 0".
inline std::vector<std::string> largeMetadataDiffers(const LargeMetadataPhotos& photos, const std::string& source,
                                                     const std::string& result) {
    std::vector<std::string> differing;
    // By what the file is: a host's name for it may say another format.
    std::ifstream in(result, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    const bool jpeg = std::uint8_t(magic[0]) == 0xFF && std::uint8_t(magic[1]) == 0xD8;
    const bool tiff = (magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M');
    auto expect = [&](const std::string& what, const std::string& expected, const std::string& got) {
        if (expected != got)
            differing.push_back(what + ": " +
                                (expected.size() > 40 ? std::to_string(expected.size()) + " bytes" : expected) +
                                " -> " + (got.size() > 40 ? std::to_string(got.size()) + " bytes" : got));
    };
    // A JPEG cannot hold these sources' EXIF.
    const bool exifLeftOut = jpeg && (source == photos.longComment || source == photos.edgeExif);
    expect("Make", exifLeftOut ? "" : exiftoolValue(source, "EXIF:Make", true),
           exiftoolValue(result, "EXIF:Make", true));
    if (source == photos.dpi300)
        expect("XResolution", exiftoolValue(source, "EXIF:XResolution", true),
               exiftoolValue(result, tiff ? "IFD0:XResolution" : "EXIF:XResolution", true));
    if (source == photos.longComment || source == photos.edgeExif)
        expect("UserComment", exifLeftOut ? "" : exiftoolValue(source, "EXIF:UserComment"),
               exiftoolValue(result, "EXIF:UserComment"));
    if (source == photos.extendedXMP) {
        expect("Description", photos.description, exiftoolValue(result, "XMP-dc:Description"));
        expect("HasExtendedXMP digits", jpeg ? "32" : "0",
               std::to_string(exiftoolValue(result, "XMP-xmpNote:HasExtendedXMP", true).size()));
    }
    if (source == photos.edgeExif) {
        expect("Keywords", "harbour", exiftoolValue(result, "IPTC:Keywords", true));
        expect("Title", "Harbour", exiftoolValue(result, "XMP-dc:Title", true));
    }
    if (source == photos.wideXMP) expect("XMP-tiff", "", exiftoolValue(result, "XMP-tiff:all", true));
    return differing;
}

}  // namespace fixtures
