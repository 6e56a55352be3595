// Image bombs against the decoder process: files of a few hundred bytes
// declaring 30000 x 30000 pixels (a progressive and a baseline JPEG, a PNG, a
// tiled TIFF, a GIF, a BMP, a Targa, a PNM and a Radiance file), and three
// near-copies of the progressive JPEG whose markers are laid out otherwise (a
// junk byte after the start marker, 4097 empty comments, 70000 stray bytes
// before a marker), each opened by its path and from its bytes. Every one
// must be refused on its header; the figure is the peak memory of the helper
// that refused it, measured by /usr/bin/time around the helper. Target: every
// peak under 300 MB.
//
//   decoder_bomb_bench [--helper PATH]   (another quenara-decoder, e.g. an earlier build's)

#include "platform/DecoderProcess.h"
#include "platform/ImageSource.h"
#include "platform/MemoryBudget.h"
#include "platform/ResourceResolver.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <OpenImageIO/imageio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kSide = 30000;

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes jpegDeclaring(const std::string& path, bool progressive) {
    if (!fixtures::writeJPEGDeclaring(path, kSide, kSide, progressive)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return readBytes(path);
}

Bytes pngDeclaring(const std::string& path) {
    fixtures::writePNGDeclaring(path, kSide, kSide);
    return readBytes(path);
}

Bytes tiledTIFFDeclaring(const std::string& path) {
    fixtures::writeImage(path, 64, 64, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return (x ^ y) + c; },
                         [](OIIO::ImageSpec& s) {
                             s.tile_width = 16;
                             s.tile_height = 16;
                         });
    Bytes tif = readBytes(path);
    vx::test::patchFirstDirectoryEntry(tif, 256, kSide);
    vx::test::patchFirstDirectoryEntry(tif, 257, kSide);
    return tif;
}

Bytes gifDeclaring() {
    const std::string gif = fixtures::gifDeclaring(kSide, kSide);
    return Bytes(gif.begin(), gif.end());
}

// A small image of another format whose header is made to declare kSide x
// kSide: the width and height fields at the given offsets, little-endian.
Bytes patchedDeclaring(const std::string& path, std::size_t widthAt, std::size_t heightAt, int fieldBytes) {
    fixtures::writeImage(path, 8, 8, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return x * 9 + y * 5 + c; });
    Bytes b = readBytes(path);
    for (std::size_t at : {widthAt, heightAt})
        for (int i = 0; i < fieldBytes && at + i < b.size(); ++i) b[at + i] = std::uint8_t(kSide >> (8 * i));
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Bomb {
    const char* name;
    const char* extension;
    Bytes bytes;
};

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    return std::size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The largest peak (kB) written since line `from`.
long peakSince(const std::string& path, std::size_t from) {
    std::ifstream in(path);
    long peak = 0;
    std::size_t line = 0;
    for (std::string s; std::getline(in, s); ++line)
        if (line >= from) peak = std::max(peak, std::atol(s.c_str()));
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> helper = vx::ResourceResolver::pathForHelper("quenara-decoder");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--helper") helper = argv[i + 1];
    if (!helper) {
        std::fprintf(stderr, "quenara-decoder not found\n");
        return 1;
    }
    fixtures::TempFolder folder;
    const std::string peaks = folder / "peaks";
    // /usr/bin/time reports the helper's peak once it exits; the program ends
    // a helper by killing the process it started, here the shell that waits,
    // and the helper then sees its connection close and exits by itself.
    const std::string wrapper = folder / "helper.sh";
    fixtures::writeFile(wrapper, "#!/bin/sh\n/usr/bin/time -f %M -a -o '" + peaks + "' '" + *helper +
                                     "' \"$@\" &\nexec sleep 3600\n");
    ::chmod(wrapper.c_str(), 0755);
    fixtures::writeFile(peaks, "");
    vx::DecoderProcess::setSpareKept(false);
    vx::DecoderProcess::setHelperPath(wrapper);

    std::vector<Bomb> bombs;
    bombs.push_back({"progressive JPEG", "jpg", jpegDeclaring(folder / "p.jpg", true)});
    {
        const Bytes progressive = bombs.back().bytes;
        static const char* const shortNames[] = {"  junk byte", "  4097 comments", "  70000 stray"};
        int k = 0;
        for (auto& v : fixtures::jpegMarkerVariants(std::string(progressive.begin(), progressive.end())))
            bombs.push_back({shortNames[k++], "jpg", Bytes(v.bytes.begin(), v.bytes.end())});
    }
    bombs.push_back({"baseline JPEG", "jpg", jpegDeclaring(folder / "b.jpg", false)});
    bombs.push_back({"PNG", "png", pngDeclaring(folder / "b.png")});
    bombs.push_back({"tiled TIFF", "tif", tiledTIFFDeclaring(folder / "b.tif")});
    bombs.push_back({"GIF", "gif", gifDeclaring()});
    bombs.push_back({"BMP", "bmp", patchedDeclaring(folder / "b.bmp", 18, 22, 4)});
    bombs.push_back({"Targa", "tga", patchedDeclaring(folder / "b.tga", 12, 14, 2)});
    bombs.push_back({"PNM", "ppm", text("P6\n30000 30000\n255\n" + std::string(48, '\x7f'))});
    bombs.push_back({"Radiance HDR", "hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n" + std::string(64, '\x40'))});

    std::printf("helper %s; budget: %llu pixels at most\n", helper->c_str(),
                (unsigned long long)vx::MemoryBudget::largestImagePixels());
    std::printf("%-18s %6s %-6s %8s %10s  %s\n", "bomb", "bytes", "road", "seconds", "peak MB", "answer");
    bool allUnder = true;
    for (const Bomb& bomb : bombs) {
        const std::string path = folder / (std::string("bomb.") + bomb.extension);
        fixtures::writeFile(path, std::string(bomb.bytes.begin(), bomb.bytes.end()));
        for (const bool fromBytes : {false, true}) {
            const std::size_t before = lineCount(peaks);
            const auto start = std::chrono::steady_clock::now();
            vx::Error error;
            bool opened = false;
            {
                auto source = fromBytes ? vx::ImageSource::createWithData(std::make_shared<const vx::Bytes>(bomb.bytes), &error)
                                        : vx::ImageSource::createWithURL(path, &error);
                opened = source != nullptr;
                if (source) {
                    auto image = source->createImage();
                    if (!image) error = image.error();
                }
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The helper exits once it notices the program let go of it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (lineCount(peaks) <= before && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const double peakMB = double(peakSince(peaks, before)) / 1024.0;
            allUnder = allUnder && peakMB > 0 && peakMB < 300;
            std::printf("%-18s %6zu %-6s %8.2f %10.1f  %s%s\n", bomb.name, bomb.bytes.size(), fromBytes ? "bytes" : "path",
                        seconds, peakMB, opened ? "OPENED: " : "", error.localizedDescription().c_str());
            std::fflush(stdout);
        }
    }
    std::printf("every peak under 300 MB: %s\n", allUnder ? "yes" : "NO");
    vx::DecoderProcess::setHelperPath(std::nullopt);
    return allUnder ? 0 : 1;
}
