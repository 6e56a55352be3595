#pragma once
// Image files written by the tests: JPEG, PNG and TIFF through OpenImageIO,
// CMYK JPEG through libjpeg, each with the metadata a case needs. Camera RAW
// files come from DngWriter.h.

#include <OpenImageIO/imageio.h>

#include <unistd.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

// A fresh folder under the system's temporary folder, removed with the object.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "quenara-test-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

using Attributes = std::function<void(OIIO::ImageSpec&)>;

// Writes width × height pixels of `channels` samples of the given type; `sample`
// answers sample c of pixel (x, y) (rows top-down) as a number in the type's range.
inline bool writeImage(const std::string& path, int width, int height, int channels, OIIO::TypeDesc type,
                       const std::function<double(int x, int y, int c)>& sample, const Attributes& attributes = {}) {
    OIIO::ImageSpec spec(width, height, channels, type);
    if (attributes) attributes(spec);
    std::vector<unsigned char> buffer(spec.image_bytes());
    const std::size_t bytes = type.size();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const double v = sample(x, y, c);
                unsigned char* p = buffer.data() + ((std::size_t(y) * width + x) * channels + c) * bytes;
                if (type == OIIO::TypeDesc::UINT8) *p = static_cast<unsigned char>(v);
                else if (type == OIIO::TypeDesc::UINT16) *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(v);
                else *reinterpret_cast<float*>(p) = static_cast<float>(v);
            }
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec)) return false;
    bool ok = out->write_image(type, buffer.data());
    return out->close() && ok;
}

// A CMYK JPEG whose pixel (x, y) has the inks `inks` answers (0 none, 255
// full). With the Adobe marker the inks are stored inverted, as the programs
// that write that marker do; without it as they are. `icc` is embedded when given.
using Inks = std::array<unsigned char, 4>;
inline bool writeCMYKJPEG(const std::string& path, int width, int height, const std::function<Inks(int x, int y)>& inks,
                          bool adobeMarker = true, const std::vector<unsigned char>& icc = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
    std::vector<unsigned char> row(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Inks p = inks(x, y);
            for (int k = 0; k < 4; ++k) row[std::size_t(x) * 4 + k] = adobeMarker ? 255 - p[k] : p[k];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

inline bool writeCMYKJPEG(const std::string& path, int width, int height) {
    return writeCMYKJPEG(path, width, height, [](int, int) { return Inks{155, 155, 155, 155}; });
}

// A PNG of a few hundred bytes whose header declares width × height pixels
// (its data holds 16 × 16 of them).
inline bool writePNGDeclaring(const std::string& path, std::uint32_t width, std::uint32_t height) {
    if (!writeImage(path, 16, 16, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 7; })) return false;
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), {});
    if (png.size() < 33) return false;
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    std::uint32_t crc = 0xFFFFFFFFu;  // over the chunk's type and data
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << png;
    return true;
}

// A JPEG of a few hundred bytes whose frame header declares width x height
// (baseline or progressive); the picture data are an 8 x 8 image's.
inline bool writeJPEGDeclaring(const std::string& path, std::uint16_t width, std::uint16_t height, bool progressive) {
    if (!writeImage(path, 8, 8, 3, OIIO::TypeDesc::UINT8, [](int, int, int) { return 128; },
                    [&](OIIO::ImageSpec& s) {
                        s.attribute("Compression", "jpeg:20");
                        if (progressive) s.attribute("jpeg:progressive", 1);
                    }))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    const char frame = progressive ? char(0xC2) : char(0xC0);
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == char(0xFF) && jpeg[i + 1] == frame) {
            jpeg[i + 5] = char(height >> 8), jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8), jpeg[i + 8] = char(width);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << jpeg;
            return true;
        }
    return false;
}

// Near-copies of a JPEG that a decoder still reads, each a way its markers
// may be laid out: a junk byte after the start marker, thousands of empty
// comment segments before the frame header, and a long run of stray bytes
// before the frame marker. Empty when the JPEG has no frame header.
struct JPEGVariant {
    const char* name;
    std::string bytes;
};
inline std::vector<JPEGVariant> jpegMarkerVariants(const std::string& jpeg) {
    std::size_t frame = std::string::npos;
    for (std::size_t i = 2; i + 1 < jpeg.size() && frame == std::string::npos; ++i)
        if (jpeg[i] == char(0xFF) && (jpeg[i + 1] == char(0xC0) || jpeg[i + 1] == char(0xC2))) frame = i;
    if (jpeg.size() < 4 || frame == std::string::npos) return {};
    std::string comments;
    for (int i = 0; i < 4097; ++i) comments += std::string("\xFF\xFE\x00\x02", 4);
    return {
        {"junk byte after the start marker", jpeg.substr(0, 2) + '\x00' + jpeg.substr(2)},
        {"4097 empty comments", jpeg.substr(0, 2) + comments + jpeg.substr(2)},
        {"70000 stray bytes before a marker", jpeg.substr(0, frame) + std::string(70000, '\x00') + jpeg.substr(frame)}};
}

// A GIF whose screen and first image declare width x height, with a
// two-colour table and a few bytes of picture.
inline std::string gifDeclaring(std::uint16_t width, std::uint16_t height) {
    std::string b = "GIF89a";
    auto le16 = [&](std::uint16_t v) {
        b.push_back(char(v & 0xFF));
        b.push_back(char(v >> 8));
    };
    le16(width);
    le16(height);
    b += std::string("\x80\0\0\0\0\0\xFF\xFF\xFF", 9);  // a global table of two colours
    b.push_back(0x2C);
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    b.push_back(0);
    b += std::string("\x02\x02\x4C\x01\0\x3B", 6);  // code size 2, one sub-block, end, trailer
    return b;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a command and answers its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace fixtures
