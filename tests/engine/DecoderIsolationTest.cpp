// Outside image files are decoded in the decoder process: files that crash,
// hang or exhaust the decoders give an error and the program goes on.

#include "engine/VXImage.h"
#include "platform/ColorSpace.h"
#include "platform/DecoderProcess.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"
#include "platform/ResourceResolver.h"

#include "support/DngWriter.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUENARA_SANITIZED 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A good photo, from the shared test photos when this checkout has them.
const std::string& goodPhoto() {
    static const fixtures::TempFolder folder;
    static const std::string path = [] {
        const std::string shared = std::string(QUENARA_TESTDATA) + "/coffee.png";
        if (std::filesystem::exists(shared)) return shared;
        const std::string made = folder / "photo.jpg";
        fixtures::writeImage(made, 320, 240, 3, OIIO::TypeDesc::UINT8,
                             [](int x, int y, int c) { return (x * 7 + y * 3 + c * 50) % 256; });
        return made;
    }();
    return path;
}

Bytes readBytes(const std::string& path) {
    const std::string s = fixtures::readFile(path);
    return Bytes(s.begin(), s.end());
}

void putBE32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}

// A real profile whose header claims four times its length and whose first
// tag points far past its end.
Bytes damagedProfile() {
    Bytes icc = vx::ColorSpace::sRGB()->iccProfile();
    putBE32(icc, 0, std::uint32_t(icc.size() * 4));
    putBE32(icc, 132 + 4, 0x7FFFFF00);
    putBE32(icc, 132 + 8, 0x00FFFFFF);
    return icc;
}

std::uint32_t getBE32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A real profile whose header and tag table are in order but whose
// description claims text far beyond its tag (the PNG reader checks the
// former itself and drops such profiles, so only the latter reaches the decoder).
Bytes profileWithDamagedDescription() {
    Bytes icc = vx::ColorSpace::sRGB()->iccProfile();
    const std::uint32_t count = getBE32(icc, 128);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 132 + i * 12;
        if (getBE32(icc, entry) != 0x64657363) continue;  // "desc"
        const std::size_t tag = getBE32(icc, entry + 4);
        if (getBE32(icc, tag) == 0x6D6C7563)
            putBE32(icc, tag + 16 + 4, 0x7FFFFF00);  // first record's length
        else
            putBE32(icc, tag + 8, 0x7FFFFF00);  // ASCII count
    }
    return icc;
}

// The stored profile of a file is found by its signature "acsp" at byte 36.
bool damageStoredProfile(Bytes& file) {
    const Bytes good = vx::ColorSpace::sRGB()->iccProfile();
    auto at = std::search(file.begin(), file.end(), good.begin(), good.begin() + 64);
    if (at == file.end()) return false;
    const Bytes bad = damagedProfile();
    std::copy(bad.begin(), bad.begin() + 144, at);
    return true;
}

Bytes pngChunk(const char type[4], const Bytes& data) {
    Bytes chunk(8);
    putBE32(chunk, 0, std::uint32_t(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const std::uint32_t crc = std::uint32_t(crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(4 + data.size())));
    chunk.resize(chunk.size() + 4);
    putBE32(chunk, chunk.size() - 4, crc);
    return chunk;
}

// A PNG whose iCCP chunk holds the damaged profile (the PNG writer refuses
// to write one, so the chunk is put in by hand after the header).
Bytes pngWithDamagedProfile(const std::string& folder) {
    const std::string path = folder + "/plain.png";
    fixtures::writeImage(path, 24, 16, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return (x + y + c) % 256; });
    Bytes png = readBytes(path);
    const Bytes icc = profileWithDamagedDescription();
    uLongf size = compressBound(uLong(icc.size()));
    Bytes packed(size);
    compress(packed.data(), &size, icc.data(), uLong(icc.size()));
    packed.resize(size);
    Bytes data = {'s', 'R', 'G', 'B', 0, 0};
    data.insert(data.end(), packed.begin(), packed.end());
    const Bytes chunk = pngChunk("iCCP", data);
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());  // after the signature and IHDR
    return png;
}

Bytes withProfile(const std::string& path) {
    fixtures::writeImage(path, 24, 16, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return (x * 3 + y + c) % 256; },
                         [](OIIO::ImageSpec& s) {
                             const Bytes icc = vx::ColorSpace::sRGB()->iccProfile();
                             s.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(icc.size())), icc.data());
                         });
    return readBytes(path);
}

// A PNG of a few hundred bytes whose header declares side × side pixels.
Bytes pngDeclaring(const std::string& folder, std::uint32_t side) {
    const std::string path = folder + "/declaring.png";
    EXPECT_TRUE(fixtures::writePNGDeclaring(path, side, side));
    return readBytes(path);
}

// A tiled TIFF whose directory claims an image of 46000 × 46000 pixels in
// tiles of 16 × 16: millions of tiles for a file of a few hundred bytes.
Bytes absurdTiledTIFF(const std::string& folder) {
    const std::string path = folder + "/tiled.tif";
    fixtures::writeImage(path, 64, 64, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return (x ^ y) + c; },
                         [](OIIO::ImageSpec& s) {
                             s.tile_width = 16;
                             s.tile_height = 16;
                         });
    Bytes tif = readBytes(path);
    vx::test::patchFirstDirectoryEntry(tif, 256, 46000);
    vx::test::patchFirstDirectoryEntry(tif, 257, 46000);
    return tif;
}

struct DamagedCase {
    const char* name;
    const char* extension;
    std::function<Bytes(const std::string& folder)> make;
    std::vector<std::string> acceptedReasons;
};

std::vector<DamagedCase> damagedCases() {
    // libtiff may refuse the directory outright: then no decoder reads it.
    const std::vector<std::string> anyLimit = {vx::kDecoderDamagedText, vx::kDecoderTooLargeText,
                                               vx::kDecoderTooSlowText, vx::kDecoderUnreadableText};
    return {
        {"PNG of 100000 x 100000", "png", [](const std::string& f) { return pngDeclaring(f, 100000); },
         {vx::kDecoderTooLargeText}},
        {"tiled TIFF with absurd tile counts", "tif", absurdTiledTIFF, anyLimit},
    };
}

void expectGoodPhotoLoads() {
    auto good = VXImage::imageWithURL(goodPhoto());
    ASSERT_TRUE(good);
    EXPECT_GT(good->imageWidth(), 0u);
}

}  // namespace

TEST(DecoderIsolation, DamagedFilesGiveAReasonAndTheProgramGoesOn) {
    fixtures::TempFolder tmp;
    for (const auto& c : damagedCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make(tmp.path.string());
        ASSERT_GT(bytes.size(), 8u);
        const std::string path = tmp / (std::string("case.") + c.extension);
        ASSERT_TRUE(vx::test::writeBytes(path, bytes).ok());
        // A reason may go on with the figures behind it.
        auto accepted = [&](const vx::Error& e) {
            return std::any_of(c.acceptedReasons.begin(), c.acceptedReasons.end(),
                               [&](const std::string& r) { return e.localizedDescription().rfind(r, 0) == 0; });
        };
        vx::Error fromPath, fromData, thumb;
        EXPECT_FALSE(VXImage::imageWithURL(path, &fromPath));
        EXPECT_TRUE(accepted(fromPath)) << "[" << fromPath.localizedDescription() << "]";
        EXPECT_FALSE(VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes), &fromData));
        EXPECT_TRUE(accepted(fromData)) << fromData.localizedDescription();
        EXPECT_FALSE(VXImage::thumbImageWithURL(path, {64, 64}, &thumb));
        EXPECT_TRUE(accepted(thumb)) << thumb.localizedDescription();
        expectGoodPhotoLoads();
    }
}

// A damaged profile costs the profile alone: the photo loads as sRGB, by
// its path, from its bytes and as a thumbnail, whether its header claims
// more than the profile holds or its description claims text beyond its
// tag (which a decoder that believed it would read gigabytes for).
TEST(DecoderIsolation, DamagedProfilesCostTheProfileAlone) {
    fixtures::TempFolder tmp;
    const std::function<Bytes(const std::string&)> makers[] = {
        [](const std::string& f) {
            Bytes b = withProfile(f + "/p.jpg");
            damageStoredProfile(b);
            return b;
        },
        [](const std::string& f) {
            Bytes b = withProfile(f + "/p.tif");
            damageStoredProfile(b);
            return b;
        },
        pngWithDamagedProfile,
    };
    const char* extensions[] = {"jpg", "tif", "png"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(extensions[i]);
        const Bytes bytes = makers[i](tmp.path.string());
        const std::string path = tmp / (std::string("damaged.") + extensions[i]);
        ASSERT_TRUE(vx::test::writeBytes(path, bytes).ok());
        vx::Error error;
        auto fromPath = VXImage::imageWithURL(path, &error);
        ASSERT_TRUE(fromPath) << error.localizedDescription();
        EXPECT_EQ(fromPath->colorSpaceType(), VXExportColorSpace::SRGB);
        EXPECT_TRUE(VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes), &error))
            << error.localizedDescription();
        EXPECT_TRUE(VXImage::thumbImageWithURL(path, {64, 64}, &error)) << error.localizedDescription();
    }
}

// The same files with their profiles intact load as they are.
TEST(DecoderIsolation, IntactProfilesLoad) {
    fixtures::TempFolder tmp;
    for (const char* ext : {"jpg", "tif"}) {
        const std::string path = tmp / (std::string("p.") + ext);
        withProfile(path);
        vx::Error error;
        auto image = VXImage::imageWithURL(path, &error);
        ASSERT_TRUE(image) << ext << ": " << error.localizedDescription();
        EXPECT_EQ(image->colorSpaceType(), VXExportColorSpace::SRGB) << ext;
    }
}

namespace {
// Stand-ins for the decoder process that fail the way a decoder library does.
struct StandInHelper {
    fixtures::TempFolder tmp;
    explicit StandInHelper(const std::string& script) {
        const std::string path = tmp / "decoder";
        fixtures::writeFile(path, "#!/bin/sh\n" + script + "\n");
        ::chmod(path.c_str(), 0755);
        vx::DecoderProcess::setHelperPath(path);
    }
    ~StandInHelper() { vx::DecoderProcess::setHelperPath(std::nullopt); }
};
}  // namespace

TEST(DecoderIsolation, CrashesLimitsAndHangsOfTheDecoderAreErrors) {
    const vx::DecoderProcess::Limits saved = vx::DecoderProcess::limits();
    struct Case {
        const char* script;
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{{"kill -SEGV $$", vx::kDecoderDamagedText},
                                           {"kill -ABRT $$", vx::kDecoderDamagedText},
                                           {"kill -XCPU $$", vx::kDecoderTooSlowText},
                                           {"exit 3", vx::kDecoderOutOfMemoryText},
                                           {"exec sleep 30", vx::kDecoderTooSlowText}}) {
        SCOPED_TRACE(c.script);
        {
            vx::DecoderProcess::Limits quick = saved;
            quick.wallSeconds = 2;
            vx::DecoderProcess::setLimits(quick);
            StandInHelper helper(std::string("head -c 8 <&3 >/dev/null; ") + c.script);
            vx::Error error;
            EXPECT_FALSE(VXImage::imageWithURL(goodPhoto(), &error));
            EXPECT_EQ(error.localizedDescription(), c.reason);
            vx::Error fromData;
            EXPECT_FALSE(vx::ImageSource::createWithData(std::make_shared<const vx::Bytes>(readBytes(goodPhoto())), &fromData));
            EXPECT_EQ(fromData.localizedDescription(), c.reason);
            vx::DecoderProcess::setLimits(saved);
        }
        expectGoodPhotoLoads();
    }
}

namespace {
// The peak memory of this process from now on, and the largest peak of the
// decoder processes it has ended so far, in bytes.
struct PeakMemory {
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    }
    static std::uint64_t statusKB(const char* key) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
        return 0;
    }
    std::uint64_t ownGrowth() const { return (statusKB("VmHWM:") - std::min(statusKB("VmHWM:"), rss_)) << 10; }
    static std::uint64_t helpers() {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return std::uint64_t(usage.ru_maxrss) << 10;
    }
    std::uint64_t rss_ = statusKB("VmRSS:");
};
constexpr std::uint64_t MB = std::uint64_t(1) << 20;
}  // namespace

// No memory for a sound photo's pixels, in the helper (the memory file its
// pixels go into) or in the program (the image's float pixels), refuses it
// for the computer's memory, never as a damaged or unusable file.
TEST(DecoderIsolation, NoMemoryForASoundPhotosPixelsIsSaidAsSuch) {
    auto decoder = vx::ImageDecoder::openURL(goodPhoto());
    ASSERT_TRUE(decoder) << decoder.error().localizedDescription();
    const auto none = [](std::size_t) { return vx::Bitmap::Data(nullptr, vx::Bitmap::Free{0}); };
    for (std::size_t size : {0, 64}) {  // whole, and reduced to 64 pixels
        const auto decoded = (*decoder)->decode(size, none);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code(), vx::kErrorTooLarge);
        EXPECT_EQ(decoded.error().localizedDescription(), vx::kDecoderOutOfMemoryText);
    }
#ifndef QUENARA_SANITIZED
    // A bitmap that declares more pixels than any allocation holds (its
    // samples are never read: the float pixels are asked for first).
    std::vector<std::uint8_t> samples(64);
    vx::Bitmap huge;
    huge.width = huge.height = std::size_t(1) << 20;
    huge.bitsPerComponent = 8;
    huge.bitsPerPixel = 24;
    huge.bytesPerRow = huge.width * 3;
    huge.colorModel = vx::Bitmap::ColorModel::RGB;
    huge.data = vx::Bitmap::Data(samples.data(), vx::Bitmap::Free{0});
    VXImage image;
    const vx::Status extracted = image.extractBitmap(huge, 1);
    (void)huge.data.release();
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().code(), vx::kErrorTooLarge);
    EXPECT_EQ(extracted.error().localizedDescription(), vx::kDecoderOutOfMemoryText);
#endif
}

// A helper whose address space runs out somewhere in a sound photo's
// decode (libtiff's own buffers, the memory file of the pixels, the image
// library's objects) refuses it for its memory, never as a damaged file. The
// least room with which the photo decodes is found first; the decode is
// then tried with less and less room below it.
TEST(DecoderIsolation, AHelperOutOfAddressSpaceNeverCallsASoundPhotoDamaged) {
#ifdef QUENARA_SANITIZED
    GTEST_SKIP() << "a sanitizer build's helper keeps no address-space limit";
#else
    fixtures::TempFolder tmp;
    const std::string photo = tmp / "sound.tif";
    ASSERT_TRUE(fixtures::writeImage(photo, 2000, 1500, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return (x * 7 + y * 3 + c * 50) % 256; }));
    const vx::DecoderProcess::Limits saved = vx::DecoderProcess::limits();
    auto decodeWith = [&](std::uint64_t room) {
        vx::DecoderProcess::Limits limits = saved;
        limits.baseMemoryBytes = room;
        vx::DecoderProcess::setLimits(limits);
        vx::Error error;
        auto source = vx::ImageSource::createWithURL(photo, &error);
        if (!source) return std::optional<vx::Error>(error);
        auto bitmap = source->createImage();
        return bitmap ? std::nullopt : std::optional<vx::Error>(bitmap.error());
    };
    std::uint64_t fails = 0, decodes = std::uint64_t(1) << 30;
    ASSERT_FALSE(decodeWith(decodes)) << "the photo decodes with room to spare";
    while (decodes - fails > 4 * MB) {
        const std::uint64_t middle = (fails + decodes) / 2;
        (decodeWith(middle) ? fails : decodes) = middle;
    }
    int refusedForMemory = 0;
    for (std::uint64_t below = 4 * MB; below <= 100 * MB && below < decodes; below += 8 * MB) {
        const auto failure = decodeWith(decodes - below);
        if (!failure) continue;
        SCOPED_TRACE(std::to_string((decodes - below) / MB) + " MB of room");
        EXPECT_NE(failure->localizedDescription(), vx::kDecoderDamagedText);
        if (failure->localizedDescription() == vx::kDecoderOutOfMemoryText) ++refusedForMemory;
    }
    vx::DecoderProcess::setLimits(saved);
    EXPECT_GT(refusedForMemory, 0);
    expectGoodPhotoLoads();
#endif
}

// Files of a few hundred bytes declaring 20000 x 20000 pixels (1.6 GB
// decoded, many more rendered) are refused on their headers, whichever road
// opens them, with what they would need and what there is; nothing of them is
// decoded. Among them the formats whose readers allocate for the whole image
// as they open: a progressive JPEG (every coefficient) and a GIF (its canvas).
TEST(DecoderIsolation, AnImageLargerThanTheMemoryIsRefusedBeforeDecoding) {
    fixtures::TempFolder tmp;
    const struct {
        const char* name;
        std::function<Bytes()> make;
    } cases[] = {
        {"huge.png", [&] { return pngDeclaring(tmp.path.string(), 20000); }},
        {"progressive.jpg",
         [&] {
             EXPECT_TRUE(fixtures::writeJPEGDeclaring(tmp / "p.jpg", 20000, 20000, true));
             return readBytes(tmp / "p.jpg");
         }},
        {"baseline.jpg",
         [&] {
             EXPECT_TRUE(fixtures::writeJPEGDeclaring(tmp / "b.jpg", 20000, 20000, false));
             return readBytes(tmp / "b.jpg");
         }},
        {"huge.gif",
         [] {
             const std::string gif = fixtures::gifDeclaring(20000, 20000);
             return Bytes(gif.begin(), gif.end());
         }},
    };
    vx::MemoryBudget::setAvailableBytes(4096 * MB);
    const std::string expected = "the image is too large for this computer's memory (" +
                                 std::to_string((vx::MemoryBudget::bytesNeeded(20000, 20000) + MB / 2) / MB) +
                                 " MB needed, 4096 MB available)";
    PeakMemory peak;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        ASSERT_LT(bytes.size(), 1000u);
        const std::string path = tmp / c.name;
        ASSERT_TRUE(vx::test::writeBytes(path, bytes).ok());
        vx::Error fromPath, fromData, thumb, canRead;
        EXPECT_FALSE(VXImage::imageWithURL(path, &fromPath));
        EXPECT_FALSE(VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes), &fromData));
        EXPECT_FALSE(VXImage::thumbImageWithURL(path, {64, 64}, &thumb));
        EXPECT_FALSE(VXImage::canReadImageAtURL(path, &canRead));
        for (const vx::Error* e : {&fromPath, &fromData, &thumb, &canRead}) {
            EXPECT_EQ(e->code(), vx::kErrorTooLarge);
            EXPECT_EQ(e->localizedDescription(), expected);
        }
    }
    EXPECT_LT(peak.ownGrowth(), 64 * MB);
#ifndef QUENARA_SANITIZED
    // The sanitizer's own shadow memory and quarantine are more than this.
    EXPECT_LT(PeakMemory::helpers(), 400 * MB);
#endif
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
    expectGoodPhotoLoads();
}

// Near-copies of the progressive JPEG bomb whose markers are laid out as the
// JPEG library still reads them (a junk byte after the start marker, 4097
// empty comments, 70000 stray bytes before the frame marker) are refused on
// the header that library reads, on every road a photo takes (the batch and
// the window by path, the window's stand-in, a project's stored photo as
// bytes, the readability check), before the reader keeps a coefficient: no
// helper that refused them grew past 300 MB. The helpers are counted in a
// process of their own, so that no other test's helpers weigh in.
TEST(DecoderIsolation, NearCopiesOfTheProgressiveJPEGBombAreRefusedOnTheLibrarysHeader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fixtures::TempFolder tmp;
    ASSERT_TRUE(fixtures::writeJPEGDeclaring(tmp / "p.jpg", 20000, 20000, true));
    const auto variants = fixtures::jpegMarkerVariants(fixtures::readFile(tmp / "p.jpg"));
    ASSERT_EQ(variants.size(), 3u);
    for (const auto& v : variants) ASSERT_LT(v.bytes.size(), 80000u) << v.name;
    vx::MemoryBudget::setAvailableBytes(4096 * MB);
    const auto refuseAll = [&] {
        vx::DecoderProcess::setSpareKept(false);
        int wrong = 0;
        int k = 0;
        for (const auto& v : variants) {
            const std::string path = tmp / ("variant" + std::to_string(k++) + ".jpg");
            fixtures::writeFile(path, v.bytes);
            vx::Error errors[5];
            const bool loaded[] = {
                VXImage::imageWithURL(path, &errors[0]) != nullptr,
                VXImage::imageWithData(std::make_shared<const vx::Bytes>(v.bytes.begin(), v.bytes.end()), &errors[1]) !=
                    nullptr,
                VXImage::thumbImageWithURL(path, {64, 64}, &errors[2]) != nullptr,
                VXImage::reducedImageWithURL(path, 256, &errors[3]) != nullptr,
                VXImage::canReadImageAtURL(path, &errors[4])};
            for (int road = 0; road < 5; ++road)
                if (loaded[road] || errors[road].code() != vx::kErrorTooLarge) {
                    std::fprintf(stderr, "%s, road %d: %s\n", v.name, road,
                                 errors[road].localizedDescription().c_str());
                    ++wrong;
                }
        }
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const std::uint64_t peak = std::uint64_t(usage.ru_maxrss) << 10;
        std::fprintf(stderr, "largest helper peak %llu MB\n", (unsigned long long)(peak / MB));
#ifndef QUENARA_SANITIZED
        if (peak >= 300 * MB) ++wrong;
#endif
        std::fflush(stderr);
        std::_Exit(wrong == 0 ? 0 : 1);
    };
    EXPECT_EXIT(refuseAll(), ::testing::ExitedWithCode(0), "largest helper peak");
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
}

namespace {
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void logLine(vx::LogLevel, const char* line) { loggedLines().push_back(line); }
}  // namespace

// With less memory than any image needs (the pixel ceiling is 0), the
// helper's refusal names what the image needs and what there is, in the
// figures the program's own message gives.
TEST(DecoderIsolation, TheRefusalNamesTheMemoryNeededAndAvailable) {
    fixtures::TempFolder tmp;
    const std::string photo = tmp / "photo.jpg";
    ASSERT_TRUE(fixtures::writeImage(photo, 600, 400, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return (x + y * 2 + c * 40) % 256; }));
    vx::MemoryBudget::setAvailableBytes(300 * MB);
    ASSERT_EQ(vx::MemoryBudget::largestImagePixels(), 0u);
    loggedLines().clear();
    vx::setLogSink(logLine);
    vx::Error error;
    EXPECT_FALSE(VXImage::imageWithURL(photo, &error));
    vx::setLogSink(nullptr);
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
    EXPECT_EQ(error.code(), vx::kErrorTooLarge);
    const std::string figures =
        std::to_string((vx::MemoryBudget::bytesNeeded(600, 400) + MB / 2) / MB) + " MB needed, 300 MB available";
    std::vector<std::string> refusals;
    for (const std::string& line : loggedLines())
        if (line.rfind("The image declares", 0) == 0) refusals.push_back(line);
    ASSERT_FALSE(refusals.empty());
    for (const std::string& line : refusals) EXPECT_NE(line.find(figures), std::string::npos) << line;
    expectGoodPhotoLoads();
}

// What a library writes to the helper's standard streams (libpng's own
// "libpng error: ..." for a damaged PNG) reaches the program as a debug line of
// its log, never its terminal; the refusal itself is the program's warning.
TEST(DecoderIsolation, LibraryMessagesAreDebugLinesOfTheLog) {
    fixtures::TempFolder tmp;
    const std::string path = tmp / "damaged.png";
    ASSERT_TRUE(fixtures::writeImage(path, 64, 64, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return (x * 13 + y * 7 + c * 91) % 256; }));
    std::string png = fixtures::readFile(path);
    const std::size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (std::size_t i = idat + 8; i < idat + 40 && i < png.size(); ++i) png[i] = char(png[i] ^ 0x5A);
    fixtures::writeFile(path, png);

    static std::vector<std::pair<vx::LogLevel, std::string>> lines;
    lines.clear();
    vx::setLogSink([](vx::LogLevel level, const char* line) { lines.emplace_back(level, line); });
    testing::internal::CaptureStderr();
    vx::Error error;
    EXPECT_FALSE(VXImage::imageWithURL(path, &error));
    const std::string terminal = testing::internal::GetCapturedStderr();
    vx::setLogSink(nullptr);
    EXPECT_EQ(error.code(), vx::kErrorCorruptData);
    EXPECT_EQ(terminal, "");
    bool libraryLine = false;
    for (const auto& [level, line] : lines) {
        if (line.rfind("libpng", 0) == 0) {
            libraryLine = true;
            EXPECT_EQ(level, vx::LogLevel::Debug) << line;
        }
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_TRUE(libraryLine);
    expectGoodPhotoLoads();
}

// The decoder's time limit is the processor time it spends: a helper kept
// from running (as on a loaded machine) for longer than the limit still
// decodes the photo, and one that works past the limit is too slow to decode.
TEST(DecoderIsolation, TheTimeLimitCountsProcessorTimeNotWaiting) {
    const vx::DecoderProcess::Limits saved = vx::DecoderProcess::limits();
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    ASSERT_TRUE(real);
    {
        vx::DecoderProcess::Limits tight = saved;
        // Room for loading the decoder's libraries and the decode on a busy machine
        // (a sanitizer build's helper needs many times more), and less than the
        // time the helper spends stopped.
        const int limit = 4 * vx::kDecoderLimitsScale;
        tight.cpuSeconds = limit;
        vx::DecoderProcess::setLimits(tight);
        // The helper stops itself for two seconds longer than that before it starts.
        StandInHelper starved("(exec 3>&-; sleep " + std::to_string(limit + 2) +
                              "; kill -CONT $$) & kill -STOP $$; exec '" + *real + "' \"$@\"");
        vx::Error error;
        EXPECT_TRUE(VXImage::imageWithURL(goodPhoto(), &error)) << error.localizedDescription();
    }
    {
        vx::DecoderProcess::Limits tiny = saved;
        tiny.cpuSeconds = 0.3;
        vx::DecoderProcess::setLimits(tiny);
        StandInHelper busy("head -c 8 <&3 >/dev/null; while :; do :; done");
        vx::Error error;
        EXPECT_FALSE(VXImage::imageWithURL(goodPhoto(), &error));
        EXPECT_EQ(error.localizedDescription(), vx::kDecoderTooSlowText);
        EXPECT_EQ(error.code(), vx::kErrorCancelled);
    }
    vx::DecoderProcess::setLimits(saved);
    expectGoodPhotoLoads();
}

// A helper that does no work while the computer is short of memory waits
// for memory: it is stopped after the memory wait, and the photo is refused
// for its memory, not left waiting for the wall-clock limit. A helper at work
// is no such helper, nor is one that waits while memory is to spare.
TEST(DecoderIsolation, AHelperWaitingWhileMemoryIsShortIsStoppedForMemory) {
    const vx::DecoderProcess::Limits saved = vx::DecoderProcess::limits();
    struct Case {
        const char* what;
        const char* script;
        std::optional<std::uint64_t> available;  // none: the tests' budget, ample
        const char* reason;
    };
    const Case cases[] = {
        {"waits, memory short", "exec sleep 30", 64 * MB, vx::kDecoderOutOfMemoryText},
        {"works, memory short", "while :; do :; done", 64 * MB, vx::kDecoderTooSlowText},
        {"waits, memory to spare", "exec sleep 30", std::nullopt, vx::kDecoderTooSlowText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::DecoderProcess::Limits quick = saved;
        quick.memoryWaitSeconds = 1;
        quick.cpuSeconds = 3;
        quick.wallSeconds = 6 * vx::kDecoderLimitsScale;
        vx::DecoderProcess::setLimits(quick);
        {
            StandInHelper helper(std::string("head -c 8 <&3 >/dev/null; ") + c.script);
            vx::MemoryBudget::setAvailableBytes(c.available);
            vx::Error error;
            EXPECT_FALSE(VXImage::imageWithURL(goodPhoto(), &error));
            vx::MemoryBudget::setAvailableBytes(std::nullopt);
            EXPECT_EQ(error.localizedDescription(), c.reason);
        }
        vx::DecoderProcess::setLimits(saved);
    }
    expectGoodPhotoLoads();
}

// A run that knows no load follows starts no spare helper; by default the
// next load's helper is started at once beside the one in use.
TEST(DecoderIsolation, TheSpareHelperIsStartedOnlyWhileKept) {
    fixtures::TempFolder counter;
    const std::string starts = counter / "starts";
    auto started = [&] {
        std::ifstream in(starts);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    StandInHelper helper("echo >> '" + starts + "'; head -c 8 <&3 >/dev/null; exit 3");
    vx::DecoderProcess::setSpareKept(false);
    EXPECT_FALSE(VXImage::imageWithURL(goodPhoto()));
    EXPECT_EQ(started(), 1);
    vx::DecoderProcess::setSpareKept(true);
    EXPECT_FALSE(VXImage::imageWithURL(goodPhoto()));
    const auto deadline = vx::test::waitDeadline();
    while (started() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(started(), 3);
}

namespace {
constexpr const char* kChildPidsVariable = "QUENARA_TEST_HELPER_PIDS";

bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // Killed but not yet collected by whoever inherited it: a zombie is gone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 2, " Z") == 0;
}
}  // namespace

// The program half of the test below: run as a program of its own, it starts
// a helper that never answers (and its spare), lets go of neither and ends.
TEST(DecoderIsolation, ProgramThatEndsWithItsHelpersStuck) {
    const char* pids = std::getenv(kChildPidsVariable);
    if (!pids) GTEST_SKIP() << "the program half of NoHelperOutlivesTheProgram";
    StandInHelper helper(std::string("echo $$ >> '") + pids + "'; exec sleep 60");
    // Still held when the program ends, as a program busy in a load would hold
    // it: never ended by us, and still reachable for the leak checker.
    static auto* stuck = new vx::Result<std::unique_ptr<vx::DecoderProcess>>(vx::DecoderProcess::start());
    ASSERT_TRUE(*stuck);
    const auto deadline = vx::test::waitDeadline();
    auto started = [&] {
        std::ifstream in(pids);
        return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    };
    while (started() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(started(), 2);
}

// A helper stuck in a decoder does not notice the program end; neither does a
// spare started while the program ends. None of them may run on after it.
TEST(DecoderIsolation, NoHelperOutlivesTheProgram) {
    if (std::getenv(kChildPidsVariable)) GTEST_SKIP();
    fixtures::TempFolder tmp;
    const std::string pids = tmp / "pids";
    const std::string command = std::string("env ") + kChildPidsVariable + "='" + pids +
                                "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=DecoderIsolation.ProgramThatEndsWithItsHelpersStuck >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(pids);
    std::vector<pid_t> started;
    for (pid_t pid; in >> pid;) started.push_back(pid);
    ASSERT_EQ(started.size(), 2u);
    for (pid_t pid : started) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(processGone(pid)) << pid;
        if (!processGone(pid)) ::kill(pid, SIGKILL);
    }
}

namespace {
constexpr const char* kKilledPidsVariable = "QUENARA_TEST_KILLED_HELPER_PIDS";

// Asks a helper to open the good photo, as a load does first.
vx::Status openGoodPhoto(vx::DecoderProcess& helper) {
    vx::Dictionary request;
    request.set("op", vx::Value(std::string("open")));
    request.set("path", vx::DecoderChannel::pathValue(goodPhoto()));
    auto answer = helper.request(request);
    if (!answer) return answer.error();
    if (answer->fd >= 0) ::close(answer->fd);
    return {};
}
}  // namespace

// The program half of the test below: it starts a real helper (and so a
// spare), stops it as a decoder stuck in a library would be, deaf to the
// closed connection, and is killed, so that none of its own exit code runs.
TEST(DecoderIsolation, ProgramKilledWithItsHelperStuck) {
    const char* pids = std::getenv(kKilledPidsVariable);
    if (!pids) GTEST_SKIP() << "the program half of NoHelperOutlivesAKilledProgram";
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    ASSERT_TRUE(real);
    StandInHelper helper(std::string("echo $$ >> '") + pids + "'; exec '" + *real + "' \"$@\"");
    auto stuck = vx::DecoderProcess::start();
    ASSERT_TRUE(stuck);
    // An answer: the helper runs its own code by now, not the loader's.
    const vx::Status opened = openGoodPhoto(**stuck);
    ASSERT_TRUE(opened) << opened.error().localizedDescription();
    ::kill((*stuck)->processId(), SIGSTOP);
    const auto deadline = vx::test::waitDeadline();
    auto started = [&] {
        std::ifstream in(pids);
        return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    };
    while (started() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(started(), 2);
    ::raise(SIGKILL);
}

// The program half of the test below: its helpers never run code of their
// own (as the real helper does not while its loader maps its libraries, which
// takes seconds at a low priority on a busy machine), so neither looks at its
// parent nor at its connection; the program is killed meanwhile.
TEST(DecoderIsolation, ProgramKilledWhileItsHelpersStart) {
    const char* pids = std::getenv(kKilledPidsVariable);
    if (!pids) GTEST_SKIP() << "the program half of NoHelperOutlivesAKilledProgram";
    StandInHelper helper(std::string("echo $$ >> '") + pids + "'; exec sleep 120");
    static auto* starting = new vx::Result<std::unique_ptr<vx::DecoderProcess>>(vx::DecoderProcess::start());
    ASSERT_TRUE(*starting);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto started = [&] {
        std::ifstream in(pids);
        return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    };
    while (started() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(started(), 2);
    ::raise(SIGKILL);
}

// A program killed outright (a host ending its plug-in) takes its helpers
// with it: the one stuck in a decode, and the spare, even one still starting
// whose own code has not run yet. The kernel ends them as the program dies;
// the limit is only for a loaded machine to get there.
TEST(DecoderIsolation, NoHelperOutlivesAKilledProgram) {
    if (std::getenv(kKilledPidsVariable)) GTEST_SKIP();
    for (const char* program : {"ProgramKilledWithItsHelperStuck", "ProgramKilledWhileItsHelpersStart"}) {
        SCOPED_TRACE(program);
        fixtures::TempFolder tmp;
        const std::string pids = tmp / "pids";
        const std::string command = std::string("env ") + kKilledPidsVariable + "='" + pids + "' /proc/" +
                                    std::to_string(::getpid()) + "/exe --gtest_filter=DecoderIsolation." + program +
                                    " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(pids);
        std::vector<pid_t> started;
        for (pid_t pid; in >> pid;) started.push_back(pid);
        ASSERT_EQ(started.size(), 2u) << "status " << status;
        for (pid_t pid : started) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(processGone(pid)) << pid;
            if (!processGone(pid)) ::kill(pid, SIGKILL);
        }
    }
}

// A helper ends with the thread that started it unless that thread lasts as
// long as the program; loads start helpers (and spares) from pool threads
// that end when idle, and the helpers must serve the program on.
TEST(DecoderIsolation, HelpersOutliveThePoolThreadThatStartedThem) {
    std::unique_ptr<vx::DecoderProcess> first, second;
    std::thread([&] {
        // Each answers while the thread lives, so each runs its own code by
        // then; the second is the spare the first start left ready.
        for (auto* helper : {&first, &second}) {
            auto started = vx::DecoderProcess::start();
            if (!started || !openGoodPhoto(**started)) return;
            *helper = std::move(*started);
        }
    }).join();
    ASSERT_TRUE(first && second);
    // The end of a thread is signalled after its joiner may have gone on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto* helper : {&first, &second}) {
        const vx::Status opened = openGoodPhoto(**helper);
        EXPECT_TRUE(opened) << opened.error().localizedDescription();
    }
}

namespace {
// The decoder copies in a temporary folder of the test's own, pointed to
// for this process and the helpers it starts from now on.
struct PrivateTemporaryFolder {
    fixtures::TempFolder tmp;
    std::optional<std::string> saved;
    PrivateTemporaryFolder() {
        if (const char* t = std::getenv("TMPDIR")) saved = t;
        ::setenv("TMPDIR", tmp.path.c_str(), 1);
        // Spares started with the earlier folder are ended.
        vx::DecoderProcess::setLimits(vx::DecoderProcess::limits());
    }
    ~PrivateTemporaryFolder() {
        if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
        else ::unsetenv("TMPDIR");
        vx::DecoderProcess::setLimits(vx::DecoderProcess::limits());
    }
    std::vector<std::string> copies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
            if (entry.path().filename().string().rfind("quenara-source-", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
}  // namespace

// Bytes that only a file-reading decoder takes (a camera RAW file) are copied
// to the temporary folder for the helper. Every helper is ended by a kill, so
// the program removes the copy when it ends the helper; copies of a program
// that was itself killed go at the next launch.
TEST(DecoderIsolation, NoDecoderCopyIsLeftInTheTemporaryFolder) {
    PrivateTemporaryFolder folder;
    const auto dng = vx::test::dngBytes(vx::test::LinearImage::filled(64, 48, {0.3f, 0.4f, 0.5f}), vx::test::DngSpec{});
    ASSERT_TRUE(dng);
    const auto bytes = std::make_shared<const vx::Bytes>(dng->begin(), dng->end());
    {
        vx::Error error;
        auto source = vx::ImageSource::createWithData(bytes, &error);
        ASSERT_TRUE(source) << error.localizedDescription();
        EXPECT_EQ(folder.copies().size(), 1u) << "the bytes went through a copy";
        EXPECT_TRUE(source->createThumbnail(32));
    }
    EXPECT_EQ(folder.copies(), std::vector<std::string>{});
    // Left by programs: one that ended, this one (running), and a name of
    // another kind that is not ours to judge.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string own = "quenara-source-" + std::to_string(::getpid()) + "-999-abcdef.dng";
    for (const std::string& name : {"quenara-source-" + std::to_string(ended) + "-1-abcdef.dng", own,
                                    std::string("quenara-source-abcdef.dng")})
        fixtures::writeFile(folder.tmp / name, "x");
    vx::DecoderProcess::removeLeftoverCopies();
    EXPECT_EQ(folder.copies(), (std::vector<std::string>{own, "quenara-source-abcdef.dng"}));
}
