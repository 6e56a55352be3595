#pragma once
// Photographs that state their resolution in one place of their own (the
// EXIF, a JPEG's JFIF header, a PNG's pHYs chunk, a TIFF's tags), and ones
// whose first directory holds a ResolutionUnit without a value (a count of 0)
// that exiv2 cannot read. Each result must state the source's resolution, as
// exiftool reads it there, in every place its own format has, and add
// nothing the source did not have.

#include "support/ImageFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

struct ResolutionPhotos {
    std::string emptyUnitJPEG;  // IFD0 ResolutionUnit of count 0, beside a Make and 72 x 72
    std::string emptyUnitPNG;   // the same EXIF in a PNG's eXIf chunk
    std::string jfif300;        // a JPEG at 300 per inch in its JFIF header only (its EXIF has a Make)
    std::string phys300;        // a PNG at 11811 per metre in its pHYs chunk only
    std::string nonSquare;      // a TIFF at 299.5 x 150 per inch, without a ModifyDate
    static constexpr const char* kMake = "Harbour Optics";
};

// exiftool's reading of a file, numbers as numbers: "IFD0:XResolution" -> "300".
inline std::map<std::string, std::string> exiftoolNumbers(const std::string& path) {
    std::map<std::string, std::string> tags;
    FILE* pipe =
        ::popen(("exiftool -n -G1 -s -a -IFD0:all -JFIF:all -PNG-pHYs:all '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return tags;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        // "[IFD0]          XResolution                     : 300"
        std::string text(line);
        const std::size_t close = text.find(']'), colon = text.find(" : ");
        if (text.empty() || text[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
        std::string name = text.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        std::string value = text.substr(colon + 3);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        tags.emplace(text.substr(1, close - 1) + ":" + name, value);
    }
    ::pclose(pipe);
    return tags;
}

namespace detail {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The file with its first ResolutionUnit entry (a SHORT of count 1, either
// byte order) given a count of 0, and a PNG's chunk CRCs made right again.
inline bool emptyTheResolutionUnit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    const std::string little("\x28\x01\x03\x00\x01\x00\x00\x00", 8), big("\x01\x28\x00\x03\x00\x00\x00\x01", 8);
    std::size_t at = b.find(little);
    if (at != std::string::npos) {
        b[at + 4] = 0;
    } else if ((at = b.find(big)) != std::string::npos) {
        b[at + 7] = 0;
    } else {
        return false;
    }
    if (b.compare(0, 4, "\x89PNG") == 0)
        for (std::size_t c = 8; c + 12 <= b.size();) {
            const std::size_t length = std::size_t(std::uint8_t(b[c])) << 24 |
                                       std::size_t(std::uint8_t(b[c + 1])) << 16 |
                                       std::size_t(std::uint8_t(b[c + 2])) << 8 | std::uint8_t(b[c + 3]);
            if (c + 12 + length > b.size()) break;
            const std::uint32_t crc = crc32(b.substr(c + 4, 4 + length));
            for (int i = 0; i < 4; ++i) b[c + 8 + length + std::size_t(i)] = char(crc >> (24 - 8 * i));
            c += 12 + length;
        }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
    return true;
}

}  // namespace detail

// Empty paths when a photo cannot be written.
inline ResolutionPhotos writeResolutionPhotos(const TempFolder& folder) {
    ResolutionPhotos p{folder / "empty-unit-jpeg.jpg", folder / "empty-unit-png.png", folder / "jfif300.jpg",
                       folder / "phys300.png", folder / "nonsquare.tif"};
    auto pixels = [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); };
    auto exiftool = [](const std::string& arguments, const std::string& path) {
        return std::system(
                   ("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()) == 0;
    };
    const std::string make = std::string("'-EXIF:Make=") + ResolutionPhotos::kMake + "' ";
    bool ok = true;
    for (const std::string& path : {p.emptyUnitJPEG, p.emptyUnitPNG, p.jfif300, p.phys300, p.nonSquare})
        ok = ok && writeImage(path, 64, 48, 3, OIIO::TypeDesc::UINT8, pixels) && exiftool("-all=", path);
    for (const std::string& path : {p.emptyUnitJPEG, p.emptyUnitPNG})
        ok = ok && exiftool(make + "-EXIF:XResolution=72 -EXIF:YResolution=72 -EXIF:ResolutionUnit=inches", path) &&
             detail::emptyTheResolutionUnit(path);
    // exiftool gives a new EXIF block the resolution it requires: taken out again.
    ok = ok && exiftool(make + "-JFIF:XResolution=300 -JFIF:YResolution=300 -JFIF:ResolutionUnit=inches", p.jfif300) &&
         exiftool("-IFD0:XResolution= -IFD0:YResolution= -IFD0:ResolutionUnit=", p.jfif300);
    ok = ok && exiftool("-PNG:PixelsPerUnitX=11811 -PNG:PixelsPerUnitY=11811 -PNG:PixelUnits=meters", p.phys300);
    ok = ok &&
         exiftool(make + "-IFD0:XResolution=299.5 -IFD0:YResolution=150 -IFD0:ResolutionUnit=inches -IFD0:ModifyDate=",
                  p.nonSquare);
    return ok ? p : ResolutionPhotos{};
}

// The resolution a file states, as exiftool reads it: its EXIF's, else its
// JFIF header's, else its pHYs chunk's (per centimetre); x, y and the unit
// (1 none, 2 inch, 3 cm), or nothing.
struct StatedResolution {
    double x = 0, y = 0;
    int unit = 0;
};
inline StatedResolution statedResolution(const std::map<std::string, std::string>& t) {
    auto number = [&](const char* key) { return t.count(key) ? std::atof(t.at(key).c_str()) : 0.0; };
    if (number("IFD0:XResolution") > 0 && number("IFD0:YResolution") > 0) {
        const int unit = int(number("IFD0:ResolutionUnit"));
        return {number("IFD0:XResolution"), number("IFD0:YResolution"), unit >= 1 && unit <= 3 ? unit : 2};
    }
    if (number("JFIF:XResolution") > 0 && number("JFIF:ResolutionUnit") > 0)
        return {number("JFIF:XResolution"), number("JFIF:YResolution"), int(number("JFIF:ResolutionUnit")) + 1};
    if (number("PNG-pHYs:PixelsPerUnitX") > 0) {
        const bool metres = number("PNG-pHYs:PixelUnits") == 1;
        return {number("PNG-pHYs:PixelsPerUnitX") / (metres ? 100 : 1),
                number("PNG-pHYs:PixelsPerUnitY") / (metres ? 100 : 1), metres ? 3 : 1};
    }
    return {};
}

// Where a result differs from the source's resolution, place by place
// ("JFIF:XResolution: 300 -> 72"); a TIFF result must not carry a ModifyDate
// its source did not have, and a JPEG result whose EXIF was left out no EXIF.
inline std::vector<std::string> resolutionDiffers(const std::string& source, const std::string& result,
                                                  bool exifLeftOut = false) {
    const auto from = exiftoolNumbers(source), to = exiftoolNumbers(result);
    StatedResolution want = statedResolution(from);
    if (want.unit == 0) want = {72, 72, 2};
    std::vector<std::string> differing;
    auto expect = [&](const std::string& key, double expected, double tolerance) {
        const auto found = to.find(key);
        const double got = found == to.end() ? -1 : std::atof(found->second.c_str());
        if (std::fabs(got - expected) > tolerance) {
            std::ostringstream line;
            line << key << ": " << expected << " -> " << (found == to.end() ? "none" : found->second);
            differing.push_back(line.str());
        }
    };
    std::ifstream in(result, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    const bool jpeg = std::uint8_t(magic[0]) == 0xFF && std::uint8_t(magic[1]) == 0xD8;
    const bool png = magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G';
    if (!(jpeg && exifLeftOut)) {
        expect("IFD0:XResolution", want.x, 1e-3 * want.x);
        expect("IFD0:YResolution", want.y, 1e-3 * want.y);
        expect("IFD0:ResolutionUnit", want.unit, 0);
    } else if (to.count("IFD0:XResolution")) {
        differing.push_back("IFD0:XResolution: none -> " + to.at("IFD0:XResolution"));
    }
    if (jpeg) {
        // The header holds whole numbers.
        expect("JFIF:XResolution", std::round(want.x), 0);
        expect("JFIF:YResolution", std::round(want.y), 0);
        expect("JFIF:ResolutionUnit", want.unit - 1, 0);
    }
    if (png) {
        const double scale = want.unit == 3 ? 100 : want.unit == 2 ? 100 / 2.54 : 1;
        expect("PNG-pHYs:PixelsPerUnitX", std::round(want.x * scale), 0);
        expect("PNG-pHYs:PixelsPerUnitY", std::round(want.y * scale), 0);
        expect("PNG-pHYs:PixelUnits", want.unit == 1 ? 0 : 1, 0);
    }
    if (!from.count("IFD0:ModifyDate") && to.count("IFD0:ModifyDate"))
        differing.push_back("IFD0:ModifyDate: none -> " + to.at("IFD0:ModifyDate"));
    return differing;
}

}  // namespace fixtures
