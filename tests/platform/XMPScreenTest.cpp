// The screen of a photo's XMP looks only at the extents the libraries parse
// (a JPEG's XMP segment, a TIFF's XMP tag, a PNG's XMP chunk, a WebP file's
// XMP chunk), whatever the packet's spelling: a copy it makes decodes to the
// source's pixels, and each packet it leaves out is said once, with why.

#include "platform/ColorSpace.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/TextEncoding.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/XMPPacket.h"

#include "support/CameraBlockPhotos.h"
#include "support/GreyBitmap.h"
#include "support/ImageFixtures.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>

#include <set>
#include <thread>

namespace {

using namespace vx;

std::vector<std::string> g_said;
void collect(LogLevel level, const char* line) {
    if (level == LogLevel::Notice) g_said.emplace_back(line);
}

std::string times(std::size_t n, const std::function<std::string(std::size_t)>& one) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += one(i);
    return out;
}

const std::string kRDF = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string kDescription =
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:q=\"http://example.com/q/\">";
const std::string kTitle = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>";

std::string siblings(std::size_t n) {
    // Empty properties, so that 6,000 fit in one JPEG segment.
    return times(n, [](std::size_t i) { return "<q:p" + std::to_string(i) + "/>"; });
}

// One node's worth of properties, in the spellings writers and forgers use.
std::string spelt(const std::string& spelling, const std::string& body) {
    const std::string inner = kRDF + kDescription + body + "</rdf:Description></rdf:RDF>";
    if (spelling == "nowrap") return inner;
    if (spelling == "prefix") return "<meta:xmpmeta xmlns:meta=\"adobe:ns:meta/\">" + inner + "</meta:xmpmeta>";
    if (spelling == "comment")
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- </x:xmpmeta> -->" + inner + "</x:xmpmeta>";
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + inner + "</x:xmpmeta>";
}

TEST(XMPPacket, TheWorkOnAPacketIsBoundedWhateverItsSpellingAndAsAWhole) {
    const std::string structs = times(150, [](std::size_t n) {
        return "<q:s" + std::to_string(n) + " rdf:parseType=\"Resource\">" +
               times(4000,
                     [](std::size_t i) { return "<q:f" + std::to_string(i) + ">1</q:f" + std::to_string(i) + ">"; }) +
               "</q:s" + std::to_string(n) + ">";
    });
    // A catalogue's packet: hundreds of settings as attributes, a long
    // history of edits, thousands of keywords.
    const std::string catalogue = spelt(
        "plain",
        kTitle + "<q:settings " +
            times(400, [](std::size_t i) { return "q:a" + std::to_string(i) + "=\"" + std::to_string(i) + "\" "; }) +
            "/><q:history><rdf:Seq>" +
            times(300,
                  [](std::size_t i) {
                      return "<rdf:li rdf:parseType=\"Resource\"><q:action>saved</q:action><q:when>" +
                             std::to_string(i) + "</q:when><q:agent>x</q:agent><q:changed>/</q:changed></rdf:li>";
                  }) +
            "</rdf:Seq></q:history><dc:subject><rdf:Bag>" +
            times(5000, [](std::size_t i) { return "<rdf:li>k" + std::to_string(i) + "</rdf:li>"; }) +
            "</rdf:Bag></dc:subject>");
    struct Case {
        const char* name;
        std::string packet;
        const char* refused;  // words of the reason, or null when it is worked on
    } cases[] = {
        {"a catalogue's packet", catalogue, nullptr},
        {"wide, written plainly", spelt("plain", siblings(6000)), "6000 properties"},
        {"wide, without the wrapper", spelt("nowrap", siblings(6000)), "6000 properties"},
        {"wide, the meta namespace under another prefix", spelt("prefix", siblings(6000)), "6000 properties"},
        {"wide, a closing wrapper inside a comment", spelt("comment", siblings(6000)), "6000 properties"},
        {"150 nodes of 4,000 fields", spelt("nowrap", structs), "600151 properties, up to 4000 in one"},
        // Each namespace the toolkit does not know stays registered for the life of the process.
        {"1,001 namespaces",
         spelt("plain", times(1001,
                              [](std::size_t i) {
                                  const std::string n = std::to_string(i);
                                  return "<n" + n + ":p xmlns:n" + n + "=\"http://example.com/n/" + n + "/\"/>";
                              })),
         "declares 1005 namespaces, more than 1000"},  // and the wrapper's x, rdf, dc and q
        {"1,000 levels deep",
         spelt("plain", times(1000, [](std::size_t) { return std::string("<q:n rdf:parseType=\"Resource\">"); }) +
                            times(1000, [](std::size_t) { return std::string("</q:n>"); })),
         "levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = XMPPacket::refusal(c.packet);
        if (c.refused)
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        else
            EXPECT_EQ(why, "");
    }
}

TEST(TextEncoding, XMPInAnyEncodingItsRulesAllowBecomesUTF8) {
    const std::string text = "<x>Caf\xC3\xA9 \xF0\x9F\x93\xB7</x>";  // a camera emoji beyond the first plane
    auto utf16 = [&](bool big, bool bom) {
        std::string out = bom ? (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
        const std::u16string units = u"<x>Caf\u00E9 \U0001F4F7</x>";
        for (char16_t u : units) {
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    auto utf32 = [&](bool big) {
        std::string out;
        for (char32_t u : std::u32string(U"<x>Caf\u00E9 \U0001F4F7</x>"))
            for (int k = 0; k < 4; ++k) out += char(u >> (8 * (big ? 3 - k : k)));
        return out;
    };
    const struct {
        const char* name;
        std::string bytes, expected;
    } cases[] = {
        {"UTF-8", text, text},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text, text},
        {"a stray Latin-1 byte", "<x>Caf\xE9 \xF0\x9F\x93\xB7</x>", text},
        {"UTF-16 big-endian with a mark", utf16(true, true), text},
        {"UTF-16 little-endian with a mark", utf16(false, true), text},
        {"UTF-16 big-endian without one", utf16(true, false), text},
        {"UTF-16 little-endian without one", utf16(false, false), text},
        {"UTF-32 big-endian", utf32(true), text},
        {"UTF-32 little-endian", utf32(false), text},
        {"a declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>\xE9</x>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x>\xC3\xA9</x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextEncoding::utf8FromXMP(c.bytes), c.expected);
    }
    EXPECT_EQ(TextEncoding::utf8FromStrays(std::string("Caf\xE9\0!", 6)), "Caf\xC3\xA9!");
}

// A packet in UTF-16, or with one Latin-1 byte, is carried as UTF-8.
TEST(XMPPacket, APacketNotInUTF8IsCarriedConverted) {
    const std::string title =
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Caf\xC3\xA9</rdf:li></rdf:Alt></dc:title>";
    const std::string utf8 = spelt("plain", title);
    // Little-endian code units behind a byte-order mark: every character is below U+0100.
    std::string utf16 = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) c = 0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        utf16 += char(c);
        utf16 += '\0';
    }
    std::string latin1 = utf8;
    latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
    for (const std::string& packet : {utf16, latin1}) {
        Dictionary properties;
        ImageMetadataReader::readXMPPacket(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size(),
                                           properties);
        const Value* carried = properties.find(kImagePropertyXMPPacket);
        ASSERT_TRUE(carried && carried->string());
        EXPECT_NE(carried->string()->find("Caf\xC3\xA9"), std::string::npos) << *carried->string();
        EXPECT_TRUE(TextEncoding::isCleanUTF8(*carried->string()));
    }
}

// ---- Files whose XMP lies where the libraries parse it ----

void put16(std::string& out, std::uint32_t v) { out += {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
void put32(std::string& out, std::uint32_t v) {
    out += {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
void putBE32(std::string& out, std::uint32_t v) {
    out += {char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// A 32 × 16 RGB TIFF, uncompressed: ASCII tags before and after the pixel
// strip, and an XMP tag pointing into the strip (`xmpInStrip` bytes from its start) when asked,
// of the TIFF type given (exiv2 reads a type it does not know as bytes).
std::string tiff(const std::string& before, const std::string& after, const std::string& strip,
                 std::size_t xmpInStrip = 0, std::uint32_t xmpType = 1) {
    constexpr std::uint32_t width = 32, height = 16;
    std::string out = "II*";
    out += '\0';
    const std::uint32_t bits = 8, descriptionAt = 14, stripAt = descriptionAt + std::uint32_t(before.size()) + 1;
    const std::uint32_t softwareAt = stripAt + std::uint32_t(strip.size());
    const std::uint32_t directory = softwareAt + std::uint32_t(after.size()) + 1;
    put32(out, directory);
    put16(out, 8), put16(out, 8), put16(out, 8);
    out += before + '\0' + strip + after + '\0';
    std::vector<std::array<std::uint32_t, 4>> entries = {
        {256, 4, 1, width},   {257, 4, 1, height},
        {258, 3, 3, bits},    {259, 3, 1, 1},
        {262, 3, 1, 2},       {270, 2, std::uint32_t(before.size() + 1), descriptionAt},
        {273, 4, 1, stripAt}, {277, 3, 1, 3},
        {278, 4, 1, height},  {279, 4, 1, std::uint32_t(strip.size())},
        {284, 3, 1, 1},       {305, 2, std::uint32_t(after.size() + 1), softwareAt}};
    if (xmpInStrip) entries.push_back({700, xmpType, std::uint32_t(xmpInStrip), stripAt});
    put16(out, std::uint16_t(entries.size()));
    for (const auto& e : entries) {
        put16(out, e[0]), put16(out, e[1]), put32(out, e[2]);
        if (e[1] == 3 && e[2] == 1)
            put16(out, e[3]), put16(out, 0);
        else
            put32(out, e[3]);
    }
    put32(out, 0);
    return out;
}

// A JPEG's bytes with segments put in after its start-of-image marker.
std::string withSegments(const std::string& jpeg, const std::vector<std::pair<int, std::string>>& segments) {
    std::string out = jpeg.substr(0, 2);
    for (const auto& [marker, payload] : segments) {
        out += {char(0xFF), char(marker), char((payload.size() + 2) >> 8), char((payload.size() + 2) & 0xFF)};
        out += payload;
    }
    return out + jpeg.substr(2);
}

// A PNG's bytes with a chunk put in after its header chunk.
std::string withChunk(const std::string& png, const std::string& type, const std::string& body) {
    std::string chunk;
    putBE32(chunk, std::uint32_t(body.size()));
    chunk += type + body;
    const std::string typeAndBody = chunk.substr(4);
    putBE32(chunk, PNGChunks::crcOf(ByteReader(typeAndBody)));
    return png.substr(0, 33) + chunk + png.substr(33);
}

// A width × height RGB Photoshop file, its pixels uncompressed (planes of
// red, green, blue, from `pixels` laid out RGBRGB...), with an XMP resource when given.
std::string psd(std::uint32_t width, std::uint32_t height, const std::string& pixels, const std::string& xmp) {
    std::string out = "8BPS";
    out += {'\0', '\1'};
    out += std::string(6, '\0');
    out += {'\0', '\3'};
    putBE32(out, height), putBE32(out, width);
    out += {'\0', '\x08', '\0', '\3'};
    putBE32(out, 0);  // colour mode data
    std::string resources;
    if (!xmp.empty()) {
        resources = "8BIM";
        resources += {'\x04', '\x24', '\0', '\0'};
        putBE32(resources, std::uint32_t(xmp.size()));
        resources += xmp;
        if (xmp.size() % 2) resources += '\0';
    }
    putBE32(out, std::uint32_t(resources.size()));
    out += resources;
    putBE32(out, 0);      // layers and masks
    out += {'\0', '\0'};  // raw image data
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) out += pixels[i * 3 + c];
    return out;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
void save(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The source's pixels as the image library reads the file itself, 8 bits a sample.
std::vector<std::uint8_t> libraryPixels(const std::string& path, int& width, int& height) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return {};
    width = in->spec().width, height = in->spec().height;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3);
    in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, pixels.data());
    return pixels;
}

std::vector<std::uint8_t> decodedPixels(const ImageDecoder& decoder, int& width, int& height) {
    auto bitmap = decoder.decode(
        0, [](std::size_t bytes) { return Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(bytes))); });
    if (!bitmap || bitmap->bitsPerComponent != 8) return {};
    width = int(bitmap->width), height = int(bitmap->height);
    const std::size_t channels = bitmap->samplesPerPixel();
    std::vector<std::uint8_t> pixels;
    for (std::size_t y = 0; y < bitmap->height; ++y)
        for (std::size_t x = 0; x < bitmap->width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                pixels.push_back(bitmap->data[y * bitmap->bytesPerRow + x * channels + std::min(c, channels - 1)]);
    return pixels;
}

TEST(XMPPacket, TheScreenLooksOnlyAtTheMetadataAndTheCopyKeepsThePixels) {
    fixtures::TempFolder tmp;
    auto pattern = [](int x, int y, int c) { return double((x * 7 + y * 13 + c * 50) % 256); };
    const std::string plainJPEG = tmp / "plain.jpg", plainPNG = tmp / "plain.png";
    ASSERT_TRUE(fixtures::writeImage(plainJPEG, 32, 16, 3, OIIO::TypeDesc::UINT8, pattern));
    ASSERT_TRUE(fixtures::writeImage(plainPNG, 32, 16, 3, OIIO::TypeDesc::UINT8, pattern));
    const std::string jpeg = fileBytes(plainJPEG);
    const std::string xmpName = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    const std::string wide = siblings(6000);
    auto exiftool = [&](const std::string& arguments, const std::string& path) {
        return std::system(
                   ("exiftool -q -m -overwrite_original " + arguments + " '" + path + "' >/dev/null").c_str()) == 0;
    };
    auto packetFile = [&](const std::string& name, const std::string& packet) {
        save(tmp / name, packet);
        return tmp / name;
    };

    // A strip of pixels that spells a packet beyond the limits.
    std::string spelling = spelt("nowrap", wide);
    std::string strip(32 * 16 * 3, ' ');
    for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = char((i * 31) % 251);
    std::string packetStrip = spelling;
    packetStrip.resize(std::max(packetStrip.size(), strip.size()), ' ');

    struct Case {
        const char* name;
        std::string file;
        std::size_t notices;     // packets left out
        bool titleRead = false;  // the packet reaches the photo's properties
    };
    std::vector<Case> cases;
    // An ImageDescription that opens a packet and a Software tag behind the
    // pixels that closes it: no XMP tag, so nothing to screen.
    cases.push_back({"TIFF tags around the strip", tmp / "around.tif", 0});
    save(cases.back().file,
         tiff("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + kRDF + kDescription + wide, "</x:xmpmeta>", strip));
    // The XMP tag's value is the strip itself.
    cases.push_back({"a TIFF XMP tag inside the strip", tmp / "instrip.tif", 1});
    {
        std::string s = packetStrip;
        const std::string t = tiff("a harbour", "Harbour Optics", s, spelling.size());
        save(cases.back().file, t);
    }
    // A valid JPEG with a small unclosed packet and a closing tag after its end.
    cases.push_back({"a JPEG with a closing tag after its end", tmp / "trailing.jpg", 0});
    save(cases.back().file, withSegments(jpeg, {{0xE1, xmpName + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + kRDF}}) +
                                wide + "</x:xmpmeta>");
    for (const char* spellingName : {"nowrap", "prefix", "comment"}) {
        cases.push_back({"", tmp / (std::string("wide-") + spellingName + ".jpg"), 1});
        save(cases.back().file, withSegments(jpeg, {{0xE1, xmpName + spelt(spellingName, kTitle + wide)}}));
    }
    cases[3].name = "a JPEG packet without the wrapper";
    cases[4].name = "a JPEG packet under another prefix";
    cases[5].name = "a JPEG packet with a closing tag in a comment";
    // The XMP tag of a type TIFF has no size for: exiv2 reads it as bytes.
    for (std::uint32_t type : {0u, 14u}) {
        cases.push_back({type ? "a TIFF XMP tag of type 14" : "a TIFF XMP tag of type 0",
                         tmp / ("type" + std::to_string(type) + ".tif"), 1});
        save(cases.back().file, tiff("a harbour", "Harbour Optics", packetStrip, spelling.size(), type));
    }
    // Pixels that spell a whole packet, in formats whose readers parse no XMP
    // (PPM), or parse it from a resource alone (Photoshop): nothing to screen.
    const std::string whole = spelt("plain", wide);
    const std::uint32_t side = 256, rows = std::uint32_t(whole.size() / (side * 3) + 1);
    std::string spellingPixels = whole;
    spellingPixels.resize(std::size_t(side) * rows * 3, ' ');
    cases.push_back({"a PPM whose pixels spell a packet", tmp / "spelling.ppm", 0});
    save(cases.back().file, "P6\n" + std::to_string(side) + " " + std::to_string(rows) + "\n255\n" + spellingPixels);
    cases.push_back({"a Photoshop file whose pixels spell a packet", tmp / "spelling.psd", 0});
    save(cases.back().file, psd(side, rows, spellingPixels, ""));
    cases.push_back({"a Photoshop file's XMP resource", tmp / "resource.psd", 1});
    save(cases.back().file, psd(side, rows, spellingPixels, spelt("plain", kTitle + wide)));
    // A JPEG whose packet is within the limits reads as it is.
    cases.push_back({"a JPEG packet within the limits", tmp / "sound.jpg", 0, true});
    save(cases.back().file, withSegments(jpeg, {{0xE1, xmpName + spelt("prefix", kTitle + siblings(100))}}));
    // PNG: compressed and plain text chunks; WebP: its XMP chunk.
    cases.push_back({"a PNG's compressed XMP", tmp / "compressed.png", 1});
    std::filesystem::copy_file(plainPNG, cases.back().file);
    ASSERT_TRUE(exiftool("-z '-XMP<=" + packetFile("c.xmp", spelt("comment", kTitle + wide)) + "'", cases.back().file));
    cases.push_back({"a PNG's XMP text", tmp / "text.png", 1});
    std::filesystem::copy_file(plainPNG, cases.back().file);
    ASSERT_TRUE(exiftool("'-XMP<=" + packetFile("t.xmp", spelt("plain", kTitle + wide)) + "'", cases.back().file));
    // A text chunk whose keyword only starts as the XMP chunk's: exiv2 reads it.
    cases.push_back({"a PNG text chunk whose keyword only starts so", tmp / "prefix.png", 1});
    save(cases.back().file, withChunk(fileBytes(plainPNG), "tEXt",
                                      "XML:com.adobe.xmp.more" + std::string(1, '\0') + spelt("plain", kTitle + wide)));
    const std::string webp = tmp / "wide.webp";
    if (fixtures::writeImage(webp, 32, 16, 3, OIIO::TypeDesc::UINT8, pattern)) {
        cases.push_back({"a WebP file's XMP chunk", webp, 1});
        EXPECT_TRUE(exiftool("'-XMP<=" + packetFile("w.xmp", spelt("plain", kTitle + wide)) + "'", webp));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sw = 0, sh = 0, dw = 0, dh = 0;
        const std::vector<std::uint8_t> source = libraryPixels(c.file, sw, sh);
        ASSERT_FALSE(source.empty());
        for (bool byPath : {true, false}) {
            SCOPED_TRACE(byPath ? "by its path" : "from its bytes");
            g_said.clear();
            setLogSink(collect);
            const std::string bytes = fileBytes(c.file);
            auto decoder =
                byPath ? ImageDecoder::openURL(c.file)
                       : ImageDecoder::openData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ASSERT_TRUE(decoder) << decoder.error().localizedDescription();
            const std::vector<std::uint8_t> decoded = decodedPixels(**decoder, dw, dh);
            setLogSink(nullptr);
            EXPECT_EQ(dw, sw);
            EXPECT_EQ(dh, sh);
            EXPECT_TRUE(decoded == source) << "the pixels differ from the source's";
            EXPECT_EQ(g_said.size(), c.notices) << ::testing::PrintToString(g_said);
            for (const std::string& line : g_said) EXPECT_NE(line.find("properties"), std::string::npos) << line;
            const Dictionary properties = (*decoder)->properties();
            const Value* packet = properties.find(kImagePropertyXMPPacket);
            EXPECT_EQ(packet && packet->string() && packet->string()->find("Harbour") != std::string::npos,
                      c.titleRead);
        }
    }
}

// A BigTIFF whose next directory lies within 8 bytes of the end of 64-bit
// positions, where a sum wraps to the file's first bytes (or before them):
// the screen reads nothing there, and the photo opens as the library reads it.
TEST(XMPPacket, ABigTIFFWithAnOffsetNearTheEndOfPositionsOpens) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "big.tif";
    ASSERT_TRUE(fixtures::writeImage(path, 32, 16, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 9 + y * 4 + c * 60) % 256); },
                                     [](OIIO::ImageSpec& s) { s.attribute("tiff:bigtiff", 1); }));
    std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.substr(0, 4), std::string("II+\0", 4));
    auto le64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return v;
    };
    const std::uint64_t first = le64(8);
    const std::size_t next = std::size_t(first + 8 + le64(std::size_t(first)) * 20);
    for (int i = 0; i < 8; ++i) bytes[next + std::size_t(i)] = char(i == 0 ? 0xFC : 0xFF);
    save(path, bytes);
    int sw = 0, sh = 0, dw = 0, dh = 0;
    const std::vector<std::uint8_t> source = libraryPixels(path, sw, sh);
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(XMPPacket::fileWithRefusedPacketsBlanked(path).empty());
    auto decoder = ImageDecoder::openURL(path);
    ASSERT_TRUE(decoder) << decoder.error().localizedDescription();
    EXPECT_TRUE(decodedPixels(**decoder, dw, dh) == source);
}

// An extension left out, whose segments lie between others, costs nothing
// of what follows it: the IPTC record behind it is read byte for byte.
TEST(XMPPacket, ARefusedExtensionIsSaidAsOneAndLeavesTheIPTCAsWritten) {
    fixtures::TempFolder tmp;
    const std::string plain = tmp / "plain.jpg";
    ASSERT_TRUE(fixtures::writeImage(plain, 32, 16, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double(x + y + c); }));
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    const std::string standard =
        spelt("plain", kTitle)
            .replace(spelt("plain", kTitle).find("<dc:title>"), 0,
                     "<xmpNote:HasExtendedXMP xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\">" + guid +
                         "</xmpNote:HasExtendedXMP>");
    const std::string extension = spelt("nowrap", siblings(8000));
    std::vector<std::pair<int, std::string>> segments = {
        {0xE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0' + standard}};
    const std::string name = std::string("http://ns.adobe.com/xmp/extension/") + '\0';
    for (std::size_t at = 0; at < extension.size(); at += 30000) {
        std::string piece = name + guid;
        putBE32(piece, std::uint32_t(extension.size()));
        putBE32(piece, std::uint32_t(at));
        segments.push_back({0xE1, piece + extension.substr(at, 30000)});
    }
    ASSERT_GE(segments.size(), 4u);
    // TimeCreated as a camera wrote it, without a zone.
    const std::string dataSets =
        std::string("\x1C\x02\x00\x00\x02\x00\x04", 7) + std::string("\x1C\x02\x3C\x00\x06", 5) + "000000";
    std::string resource = "8BIM";
    resource += {'\x04', '\x04', '\0', '\0'};
    putBE32(resource, std::uint32_t(dataSets.size()));
    resource += dataSets;
    segments.push_back({0xED, std::string("Photoshop 3.0") + '\0' + resource});
    const std::string file = tmp / "extended.jpg";
    save(file, withSegments(fileBytes(plain), segments));

    g_said.clear();
    setLogSink(collect);
    auto decoder = ImageDecoder::openURL(file);
    setLogSink(nullptr);
    ASSERT_TRUE(decoder);
    const Dictionary properties = (*decoder)->properties();
    const Value* iptc = properties.find(kImagePropertyIPTCData);
    ASSERT_TRUE(iptc && iptc->data());
    EXPECT_EQ(std::string(iptc->data()->begin(), iptc->data()->end()), dataSets);
    const Value* packet = properties.find(kImagePropertyXMPPacket);
    ASSERT_TRUE(packet && packet->string());
    EXPECT_NE(packet->string()->find("Harbour"), std::string::npos);
    ASSERT_EQ(g_said.size(), 1u) << ::testing::PrintToString(g_said);
    EXPECT_NE(g_said[0].find("Extended XMP"), std::string::npos) << g_said[0];
    EXPECT_NE(g_said[0].find("8000 properties"), std::string::npos) << g_said[0];
}

// ---- Damaged colour profiles ----

// A photo whose embedded profile is damaged opens as sRGB, its other
// metadata kept, and the profile's loss is said once: a JPEG profile cut
// short or missing a segment, a PNG profile whose stream does not inflate,
// a TIFF profile that claims more than it holds.
TEST(ColourProfile, ADamagedProfileCostsTheProfileAlone) {
    fixtures::TempFolder tmp;
    const Bytes icc = ColorSpace::proPhoto()->iccProfile();
    auto withProfile = [&](const std::string& path) {
        EXPECT_TRUE(fixtures::writeImage(
            path, 32, 16, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return double((x * 5 + y * 3 + c) % 256); },
            [&](OIIO::ImageSpec& s) {
                s.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(icc.size())), icc.data());
                s.attribute("Make", "Harbour Optics");
            }));
        return fileBytes(path);
    };
    const std::string iccName = std::string("ICC_PROFILE") + '\0';
    // The JPEG's one profile segment: its sequence and count bytes, then the profile.
    auto profileSegment = [&](const std::string& jpeg) { return jpeg.find(iccName) - 4; };
    auto cutJPEG = [&](std::string jpeg, std::size_t cut) {
        const std::size_t at = profileSegment(jpeg);
        const std::size_t length = std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
        jpeg.erase(at + 2 + length - cut, cut);
        jpeg[at + 2] = char((length - cut) >> 8), jpeg[at + 3] = char((length - cut) & 0xFF);
        return jpeg;
    };
    const std::string jpeg = withProfile(tmp / "profile.jpg");
    std::string missing = jpeg;
    missing[profileSegment(jpeg) + 4 + iccName.size() + 1] = 2;  // the first of two segments
    // The PNG's iCCP chunk with its stream's bytes overwritten, its CRC made anew.
    std::string png = withProfile(tmp / "profile.png");
    const std::size_t iccp = png.find("iCCP") - 4;
    const std::size_t length = std::size_t(std::uint8_t(png[iccp])) << 24 | std::size_t(std::uint8_t(png[iccp + 1])) << 16 |
                               std::size_t(std::uint8_t(png[iccp + 2])) << 8 | std::uint8_t(png[iccp + 3]);
    const std::size_t stream = png.find('\0', iccp + 8) + 2;
    for (std::size_t i = stream; i < stream + 24; ++i) png[i] = char(0xA5);
    const std::string typeAndBody = png.substr(iccp + 4, 4 + length);
    std::string crc;
    putBE32(crc, PNGChunks::crcOf(ByteReader(typeAndBody)));
    png.replace(iccp + 8 + length, 4, crc);
    // The TIFF's profile claims twice its length.
    std::string tiffFile = withProfile(tmp / "profile.tif");
    const std::size_t header = tiffFile.find(std::string(reinterpret_cast<const char*>(icc.data()), 40));
    std::string doubled;
    putBE32(doubled, std::uint32_t(icc.size() * 2));
    tiffFile.replace(header, 4, doubled);

    const struct {
        const char* name;
        std::string file, bytes;
    } cases[] = {
        {"a JPEG profile cut short", tmp / "cut.jpg", cutJPEG(jpeg, 100)},
        {"a JPEG profile missing a segment", tmp / "missing.jpg", missing},
        {"a PNG profile that does not inflate", tmp / "stream.png", png},
        {"a TIFF profile that claims more than it holds", tmp / "claims.tif", tiffFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save(c.file, c.bytes);
        g_said.clear();
        setLogSink(collect);
        Error error;
        auto source = ImageSource::createWithURL(c.file, &error);
        ASSERT_TRUE(source) << error.localizedDescription();
        auto bitmap = source->createImage();
        setLogSink(nullptr);
        ASSERT_TRUE(bitmap.ok()) << bitmap.error().localizedDescription();
        ASSERT_TRUE(bitmap->colorSpace);
        EXPECT_EQ(bitmap->colorSpace->description(), ColorSpace::sRGB()->description());
        EXPECT_FALSE(source->iccProfile());
        const Dictionary properties = *source->properties();
        EXPECT_FALSE(properties.find(kImagePropertyProfileName));
        const Value* tiff = properties.find(kImagePropertyTIFFDictionary);
        ASSERT_TRUE(tiff && tiff->dictionary() && tiff->dictionary()->find("Make"));
        EXPECT_EQ(*tiff->dictionary()->find("Make")->string(), "Harbour Optics");
        const auto said = std::count_if(g_said.begin(), g_said.end(), [](const std::string& line) {
            return line.find("colour profile is damaged") != std::string::npos &&
                   line.find("shown as sRGB") != std::string::npos;
        });
        EXPECT_EQ(said, 1) << ::testing::PrintToString(g_said);
    }
}

}  // namespace

// A packet that binds a prefix the library knows ("xmp") to a namespace of
// its own keeps that namespace, and the photos written after it in the
// process (a batch's next) keep theirs: before, the library took "xmp" over
// for the foreign namespace, and every later photo's xmp: properties were
// written into it.
TEST(XMPPacket, APacketThatTakesAKnownPrefixLeavesTheNextPhotosNamespacesAsTheyAre) {
    fixtures::TempFolder tmp;
    const std::string wrapper = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + kRDF;
    const std::string foreign = wrapper +
                                "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://example.com/not-xmp/\" "
                                "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmp:Rating=\"3\" tiff:ImageWidth=\"9\"/>"
                                "</rdf:RDF></x:xmpmeta>";
    const std::string own = wrapper +
                            "<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" "
                            "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xap:Rating=\"4\" tiff:ImageWidth=\"9\"/>"
                            "</rdf:RDF></x:xmpmeta>";
    auto write = [&](const std::string& packet, const std::string& name) {
        Dictionary p;
        p.set(kImagePropertyXMPPacket, Value(packet));
        const std::string path = tmp / name;
        EXPECT_TRUE(ImageDestination::writeBitmap(fixtures::greyBitmap(16, 8), path, "public.jpeg", &p));
        std::string xmp;
        if (FILE* pipe = ::popen(("exiftool -b -XMP '" + path + "' 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) xmp.append(buffer, n);
            ::pclose(pipe);
        }
        return xmp;
    };
    const std::string first = write(foreign, "first.jpg"), second = write(own, "second.jpg");
    // Each packet was written anew (its stale tiff: property dropped), each rating in its own namespace.
    EXPECT_EQ(first.find("ImageWidth"), std::string::npos) << first;
    EXPECT_NE(first.find("=\"http://example.com/not-xmp/\""), std::string::npos) << first;
    EXPECT_EQ(first.find("http://ns.adobe.com/xap/1.0/"), std::string::npos) << first;
    EXPECT_NE(second.find("=\"http://ns.adobe.com/xap/1.0/\""), std::string::npos) << second;
    EXPECT_EQ(second.find("not-xmp"), std::string::npos) << second;
    const auto rating = fixtures::exiftoolGroup(tmp / "second.jpg", "-XMP-xmp:Rating");
    EXPECT_EQ(rating, std::vector<std::string>{"[XMP-xmp]       Rating                          : 4"});
}

// Namespaces bound to a prefix the library knows each get a prefix of their
// own, however many a process meets and from however many threads at once:
// the choice of a prefix and its registration are one step, and each costs
// a look or two at the registry (998 of one prefix in one packet, more
// than the 99 the search used to try). No two namespaces share a prefix.
TEST(XMPPacket, NamespacesOfAKnownPrefixEachGetAPrefixOfTheirOwnFromAnyThread) {
    XMPPacket::prepareToolkit();
    auto declaring = [](const std::string& prefix, const std::string& ns) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + kRDF + "<rdf:Description rdf:about=\"\" xmlns:" + prefix +
               "=\"" + ns + "\" " + prefix + ":Rating=\"3\"/></rdf:RDF></x:xmpmeta>";
    };
    std::vector<std::string> spaces;
    for (int thread = 0; thread < 8; ++thread)
        for (int i = 0; i < 25; ++i)
            spaces.push_back("http://example.com/threads/" + std::to_string(thread) + "/" + std::to_string(i) + "/");
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] {
            for (int i = 0; i < 25; ++i)
                XMPPacket::keepNamespacesApart(declaring("dc", spaces[std::size_t(thread * 25 + i)]));
        });
    for (std::thread& t : threads) t.join();

    std::string many = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + kRDF + "<rdf:Description rdf:about=\"\"";
    for (int i = 0; i < 998; ++i) {  // with the wrapper's x and rdf: the most a packet may declare
        spaces.push_back("http://example.com/one-packet/" + std::to_string(i) + "/");
        many += " xmlns:xmp=\"" + spaces.back() + "\"";
    }
    many += "/></rdf:RDF></x:xmpmeta>";
    EXPECT_EQ(XMPPacket::refusal(many), "");
    XMPPacket::keepNamespacesApart(many);

    std::set<std::string> prefixes;
    for (const std::string& ns : spaces) {
        std::string prefix;
        ASSERT_NO_THROW(prefix = Exiv2::XmpProperties::prefix(ns));
        EXPECT_TRUE(prefix.rfind("dc_", 0) == 0 || prefix.rfind("xmp_", 0) == 0) << ns << " has \"" << prefix << "\"";
        EXPECT_TRUE(prefixes.insert(prefix).second) << prefix << " is taken twice";
    }
    // The library's own namespaces keep their prefixes.
    EXPECT_EQ(Exiv2::XmpProperties::prefix("http://purl.org/dc/elements/1.1/"), "dc");
    EXPECT_EQ(Exiv2::XmpProperties::prefix("http://ns.adobe.com/xap/1.0/"), "xmp");
}

namespace {

// A PNG with its chunk of the keyword moved behind the image data (before IEND).
std::string withChunkBehindPixels(const std::string& png, const std::string& keyword) {
    const std::size_t at = png.find(keyword);
    if (at == std::string::npos || at < 8) return {};
    const std::size_t start = at - 4;
    const auto length = std::size_t(std::uint8_t(png[start])) << 24 | std::size_t(std::uint8_t(png[start + 1])) << 16 |
                        std::size_t(std::uint8_t(png[start + 2])) << 8 | std::uint8_t(png[start + 3]);
    const std::string chunk = png.substr(start, length + 12);
    std::string moved = png.substr(0, start) + png.substr(start + chunk.size());
    moved.insert(moved.size() - 12, chunk);
    return moved;
}

}  // namespace

// A PNG's compressed XMP packet is read wherever its chunk stands: 1,000
// keywords (131 KB, past the 128 KB the metadata library inflates, which
// makes it give up on the whole file) behind the image data read as they do
// before it. A stream that does not inflate is said.
TEST(XMPPacket, APNGsCompressedPacketIsReadWhereverItsChunkStands) {
    fixtures::TempFolder tmp;
    const std::string made = tmp / "keywords.png";
    ASSERT_TRUE(fixtures::writeImage(made, 24, 16, 3, OIIO::TypeDesc::UINT8, [](int x, int, int) { return x * 9.0; }));
    {
        std::ofstream args(tmp / "keywords.args");
        for (int i = 0; i < 1000; ++i) args << "-XMP-dc:Subject=keyword-" << i << "-" << std::string(100, 'h') << "\n";
    }
    ASSERT_EQ(std::system(("exiftool -q -m -overwrite_original -EXIF:Make=Harbour -@ '" + (tmp / "keywords.args") +
                           "' '" + made + "' >/dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(fixtures::compressXMPChunk(made));
    const std::string before = fixtures::readFile(made);
    const std::string behind = withChunkBehindPixels(before, "iTXtXML:com.adobe.xmp");
    ASSERT_FALSE(behind.empty());
    ASSERT_LT(behind.find("IDAT"), behind.find("iTXtXML:com.adobe.xmp"));
    // The stream cut in its middle: its CRC made anew, so only the stream is damaged.
    std::string damaged = behind;
    {
        const std::size_t type = damaged.find("iTXtXML:com.adobe.xmp");
        const auto length = std::size_t(std::uint8_t(damaged[type - 4])) << 24 |
                            std::size_t(std::uint8_t(damaged[type - 3])) << 16 |
                            std::size_t(std::uint8_t(damaged[type - 2])) << 8 | std::uint8_t(damaged[type - 1]);
        for (std::size_t i = type + 40; i < type + 4 + length - 8; i += 97) damaged[i] = char(damaged[i] ^ 0x5A);
        const std::uint32_t crc =
            PNGChunks::crcOf(ByteReader(reinterpret_cast<const std::uint8_t*>(damaged.data()) + type, 4 + length));
        for (int i = 0; i < 4; ++i) damaged[type + 4 + length + std::size_t(i)] = char(crc >> (24 - 8 * i));
    }
    std::string packetBefore;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"before.png", before}, {"behind.png", behind}, {"damaged.png", damaged}}) {
        SCOPED_TRACE(name);
        const std::string path = tmp / name;
        save(path, bytes);
        g_said.clear();
        setLogSink(collect);
        auto source = ImageSource::createWithURL(path);
        setLogSink(nullptr);
        ASSERT_TRUE(source);
        const Dictionary properties = *source->properties();
        const Value* packet = properties.find(kImagePropertyXMPPacket);
        // The EXIF beside it is read either way.
        EXPECT_TRUE(properties.contains(kImagePropertyExifBlock));
        if (name == "damaged.png") {
            EXPECT_FALSE(packet);
            EXPECT_EQ(g_said, std::vector<std::string>{"The photo's XMP packet is left out: its compressed text "
                                                       "cannot be inflated"});
            continue;
        }
        EXPECT_TRUE(g_said.empty()) << ::testing::PrintToString(g_said);
        ASSERT_TRUE(packet && packet->string());
        EXPECT_GT(packet->string()->size(), std::size_t(128) << 10);
        EXPECT_NE(packet->string()->find("keyword-999-hhh"), std::string::npos);
        if (packetBefore.empty())
            packetBefore = *packet->string();
        else
            EXPECT_EQ(*packet->string(), packetBefore);
    }
}
