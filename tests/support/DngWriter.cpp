/*
 * Turns a linear RGB image into a Bayer DNG through libtiff, and makes damaged or altered copies
 * of the result. Pixels become sensor counts first, then go out as plain rows or as lossless JPEG
 * tiles, and an EXIF directory is written and linked last. Tiled files are written as if
 * uncompressed, closed, read back and patched, so the byte helpers at the end are part of the
 * writing as well as tools for fixtures. Those helpers read only little-endian classic TIFF, and
 * only the first directory. The in-memory form goes through a temporary file.
 */
#include "support/DngWriter.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/Parallel.h"
#include "support/LosslessJpeg.h"

namespace vx::test {

namespace {

constexpr const char* kDomain = "DngWriter";

vx::Error failure(const std::string& what) { return vx::Error(kDomain, vx::kErrorWriteFailed, what); }

// Colour (0 red, 1 green, 2 blue) of the four cell positions.
std::array<std::uint8_t, 4> cellColours(CfaOrder order) {
    // Positions run along the top row, then the bottom one, to match the index (y & 1) * 2 + (x &
    // 1) in makeMosaic. For GRBG, x = 1 and y = 0 give index 1, which is red.
    switch (order) {
        case CfaOrder::RGGB: return {0, 1, 1, 2};
        case CfaOrder::GRBG: return {1, 0, 2, 1};
        case CfaOrder::GBRG: return {1, 2, 0, 1};
        case CfaOrder::BGGR: return {2, 1, 1, 0};
    }
    return {0, 1, 1, 2};
}

// Independent, reproducible streams for each row, so rows can be made in parallel.
std::uint64_t rowSeed(std::uint64_t seed, std::uint64_t row) {
    // A SplitMix64 step: the multiplications and shifts spread neighbouring row numbers over all
    // 64 bits. Adding 1 to the row matters for seed 0, where row 0 would otherwise stay 0 through
    // the mixing. Overflow wraps, as the type is unsigned.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (row + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Sets a tag from numbers whatever libtiff's storage for it is (scalar or
// array, with or without a count, float or double rationals).
bool setNumbers(TIFF* tif, std::uint32_t tag, const std::vector<double>& values) {
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    // An unknown tag or an empty list counts as a failure, which stops the chain of tags in
    // writeDng.
    if (!field || values.empty()) return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    // TIFFSetField is variadic and reads its arguments by the field's own storage, so the compiler
    // cannot catch a wrong type. A field of one value without a count takes the value itself; the
    // others take a pointer.
    const bool scalar = !passCount && TIFFFieldWriteCount(field) == 1;
    const int count = static_cast<int>(values.size());

    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    if (scalar) {
        if (real) return TIFFSetField(tif, tag, values[0]) == 1;  // float arguments travel as double
        return TIFFSetField(tif, tag, static_cast<unsigned>(values[0])) == 1;
    }
    auto set = [&](const void* data) {
        return (passCount ? TIFFSetField(tif, tag, count, data) : TIFFSetField(tif, tag, data)) == 1;
    };
    // `size` is the width of one element in libtiff's memory, not in the file: a rational is 8
    // bytes on disk but may be held as a 4-byte float. At width 8 the doubles can be passed as
    // they are.
    if (real && size == 4) {
        std::vector<float> v(values.begin(), values.end());
        return set(v.data());
    }
    if (real) return set(values.data());
    if (size == 1) {
        std::vector<std::uint8_t> v(values.begin(), values.end());
        return set(v.data());
    }
    if (size == 2) {
        std::vector<std::uint16_t> v(values.begin(), values.end());
        return set(v.data());
    }
    // Integers that are neither 1 nor 2 bytes wide are passed as 32-bit values.
    std::vector<std::uint32_t> v(values.begin(), values.end());
    return set(v.data());
}

// Lets a unique_ptr close the file on each early return of writeDng.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Little-endian, without a bounds check: the caller must know that four bytes are there. The top
// byte is widened before its shift, as 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

const char* cfaOrderName(CfaOrder order) {
    switch (order) {
        case CfaOrder::RGGB: return "RGGB";
        case CfaOrder::GRBG: return "GRBG";
        case CfaOrder::GBRG: return "GBRG";
        case CfaOrder::BGGR: return "BGGR";
    }
    return "?";
}

LinearImage LinearImage::filled(int width, int height, std::array<float, 3> colour) {
    LinearImage image{width, height, {}};
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) std::copy(colour.begin(), colour.end(), &image.rgb[i]);
    return image;
}

// Repeats the image to fill the new size, mirroring every second copy so that the seams show no
// jump. The source must not be empty, since its width and height are divisors.
LinearImage LinearImage::tiled(int newWidth, int newHeight) const {
    LinearImage out{newWidth, newHeight, std::vector<float>(static_cast<std::size_t>(newWidth) * newHeight * 3)};
    for (int y = 0; y < newHeight; ++y) {
        const int ty = y / height, sy = ty % 2 ? height - 1 - y % height : y % height;
        for (int x = 0; x < newWidth; ++x) {
            // With width 4, x = 3 and x = 4 both read column 3, x = 5 reads column 2 and x = 7
            // column 0; x = 8 starts an unmirrored copy again.
            const int tx = x / width, sx = tx % 2 ? width - 1 - x % width : x % width;
            std::copy_n(pixel(sx, sy), 3, out.pixel(x, y));
        }
    }
    return out;
}

std::array<double, 9> defaultColorMatrix() {
    // XYZ to linear sRGB (D65), then crosstalk (rows sum to 1, so white stays
    // white) and the channels' sensitivities.
    const double xyzToRgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                   {-0.9692660, 1.8760108, 0.0415560},
                                   {0.0556434, -0.2040259, 1.0572252}};
    const double crosstalk[3][3] = {{0.80, 0.15, 0.05}, {0.10, 0.80, 0.10}, {0.05, 0.20, 0.75}};
    std::array<double, 9> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += crosstalk[i][k] * xyzToRgb[k][j];
            // D65 white becomes (1, 1, 1) in linear sRGB and the crosstalk keeps it so, hence this
            // factor alone sets the camera's answer to white. That answer is
            // kDefaultAsShotNeutral, so the matrix and the neutral agree; a change to one row's
            // sum would break this.
            m[i * 3 + j] = kDefaultAsShotNeutral[i] * sum;
        }
    return m;
}

// The camera's response to a white given in XYZ, scaled so that its largest channel is 1: a
// response of (0.5, 1.25, 0.75) gives (0.4, 1, 0.6). The largest channel has to be above zero.
std::array<double, 3> cameraNeutral(const std::array<double, 9>& m, std::array<double, 3> xyz) {
    std::array<double, 3> cam{};
    for (int i = 0; i < 3; ++i) cam[i] = m[i * 3] * xyz[0] + m[i * 3 + 1] * xyz[1] + m[i * 3 + 2] * xyz[2];
    const double top = std::max({cam[0], cam[1], cam[2]});
    for (double& c : cam) c /= top;
    return cam;
}

std::vector<std::uint16_t> makeMosaic(const LinearImage& image, const DngSpec& spec) {
    const int w = image.width, h = image.height;
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(w) * h);
    const auto cell = cellColours(spec.cfa);
    const double black = spec.blackLevel, white = spec.whiteLevel, range = white - black;
    // Each row seeds its own generator from the seed and the row number, so the noise does not
    // depend on how rows are shared among threads.
    vx::parallelRows(static_cast<std::size_t>(h), [&](std::size_t y) {
        std::mt19937_64 random(spec.noise ? rowSeed(spec.noise->seed, y) : 0);
        std::normal_distribution<double> readNoise(0.0, spec.noise ? spec.noise->readNoise : 0.0);
        for (int x = 0; x < w; ++x) {
            const int c = cell[(y & 1) * 2 + (x & 1)];
            // Scaling by the neutral makes a grey scene give unequal channels, as a sensor does,
            // for a reader to balance with AsShotNeutral. With value 0.5, neutral 0.6 and a range
            // of 1000 the signal is 300 counts above black.
            double signal = std::clamp(static_cast<double>(image.pixel(x, static_cast<int>(y))[c]), 0.0, 1.0) *
                            spec.asShotNeutral[c] * range;
            if (spec.noise) {
                // The gain is counts per electron: 300 counts at gain 2 are 150 electrons, and the
                // photon noise is drawn around that number.
                const double electrons = signal / spec.noise->gain;
                // The Poisson distribution requires a mean above zero, so a black pixel skips the
                // draw and gets read noise only.
                const double counted =
                    electrons > 0 ? static_cast<double>(std::poisson_distribution<long>(electrons)(random)) : 0.0;
                // Read noise is added after the gain, so it is measured in counts; it may be
                // negative.
                signal = counted * spec.noise->gain + readNoise(random);
            }
            // The lower limit is 0, not the black level, so noise may take dark pixels below
            // black, as on a sensor. Cutting at black would raise the mean of dark areas.
            raw[y * w + x] = static_cast<std::uint16_t>(std::clamp(std::round(black + signal), 0.0, white));
        }
    });
    return raw;
}

vx::Status writeDng(const std::string& path, const LinearImage& image, const DngSpec& spec) {
    if (image.width < 2 || image.height < 2 || image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return failure("image size does not match its pixels");
    // Equal levels would leave a range of zero and no signal at all.
    if (spec.blackLevel >= spec.whiteLevel) return failure("black level must be below the white level");
    const std::vector<std::uint16_t> raw = makeMosaic(image, spec);

    std::unique_ptr<TIFF, TiffCloser> owner(TIFFOpen(path.c_str(), "w"));
    TIFF* tif = owner.get();
    if (!tif) return failure("cannot create " + path);
    const auto w = static_cast<std::uint32_t>(image.width), h = static_cast<std::uint32_t>(image.height);
    const auto cell = cellColours(spec.cfa);
    const std::string uniqueModel = spec.make + " " + spec.model;

    // The chain stops at the first tag libtiff refuses. Compression is given as none for tiles
    // too, which keeps libtiff's own codecs away from streams encoded here.
    bool ok =
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) &&
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA) &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        (spec.losslessJpegTile ? TIFFSetField(tif, TIFFTAG_TILEWIDTH, *spec.losslessJpegTile) &&
                                     TIFFSetField(tif, TIFFTAG_TILELENGTH, *spec.losslessJpegTile)
                               : TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0))) &&
        TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation) &&
        TIFFSetField(tif, TIFFTAG_MAKE, spec.make.c_str()) && TIFFSetField(tif, TIFFTAG_MODEL, spec.model.c_str()) &&
        TIFFSetField(tif, TIFFTAG_SOFTWARE, spec.software.c_str()) &&
        TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, uniqueModel.c_str()) &&
        setNumbers(tif, TIFFTAG_DNGVERSION, {1, 4, 0, 0}) &&
        setNumbers(tif, TIFFTAG_DNGBACKWARDVERSION, {1, 1, 0, 0}) &&
        setNumbers(tif, TIFFTAG_CFAREPEATPATTERNDIM, {2, 2}) &&
        setNumbers(tif, TIFFTAG_CFAPATTERN, {double(cell[0]), double(cell[1]), double(cell[2]), double(cell[3])}) &&
        setNumbers(tif, TIFFTAG_CFAPLANECOLOR, {0, 1, 2}) && setNumbers(tif, TIFFTAG_CFALAYOUT, {1}) &&
        setNumbers(tif, TIFFTAG_BLACKLEVELREPEATDIM, {1, 1}) &&
        setNumbers(tif, TIFFTAG_BLACKLEVEL, {double(spec.blackLevel)}) &&
        setNumbers(tif, TIFFTAG_WHITELEVEL, {double(spec.whiteLevel)}) &&
        setNumbers(tif, TIFFTAG_COLORMATRIX1, {spec.colorMatrix1.begin(), spec.colorMatrix1.end()}) &&
        setNumbers(tif, TIFFTAG_CALIBRATIONILLUMINANT1, {double(spec.calibrationIlluminant1)}) &&
        setNumbers(tif, TIFFTAG_ASSHOTNEUTRAL, {spec.asShotNeutral.begin(), spec.asShotNeutral.end()});
    if (ok && spec.defaultCrop) {
        const DngCrop& c = *spec.defaultCrop;
        ok = setNumbers(tif, TIFFTAG_DEFAULTCROPORIGIN, {double(c.x), double(c.y)}) &&
             setNumbers(tif, TIFFTAG_DEFAULTCROPSIZE, {double(c.width), double(c.height)});
    }
    // Placeholder; the EXIF directory's offset is only known once it is written.
    ok = ok && TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t{0});
    if (!ok) return failure("cannot set the DNG tags");

    std::vector<std::uint32_t> tileSizes;  // of the tiles' streams
    if (spec.losslessJpegTile) {
        // libtiff writes each tile's stream as it is (the file says "no
        // compression" until the tag is changed below).
        const std::uint32_t side = *spec.losslessJpegTile;
        std::vector<std::uint16_t> tile(static_cast<std::size_t>(side) * side);
        tstrile_t index = 0;
        for (std::uint32_t ty = 0; ty < h; ty += side)
            for (std::uint32_t tx = 0; tx < w; tx += side, ++index) {
                // Tiles are always full squares, so those at the right and bottom edges repeat the
                // last column and row. With width 112 and side 32 the last tile starts at column
                // 96, and its columns 16 to 31 all hold column 111.
                for (std::uint32_t y = 0; y < side; ++y)
                    for (std::uint32_t x = 0; x < side; ++x)
                        tile[static_cast<std::size_t>(y) * side + x] =
                            raw[static_cast<std::size_t>(std::min(ty + y, h - 1)) * w + std::min(tx + x, w - 1)];
                std::vector<std::uint8_t> stream = encodeLosslessJpeg(tile.data(), int(side), int(side), 16);
                // The minimum keeps a stream shorter than the limit as it is; resize alone would
                // pad it with zeros.
                if (spec.tileBytesKept) stream.resize(std::min(stream.size(), *spec.tileBytesKept));
                if (TIFFWriteRawTile(tif, index, stream.data(), static_cast<tmsize_t>(stream.size())) < 0)
                    return failure("cannot write tile " + std::to_string(index));
                // The length after any cut, so the byte counts patched in later describe what the
                // file really holds.
                tileSizes.push_back(static_cast<std::uint32_t>(stream.size()));
            }
    } else {
        std::vector<std::uint16_t> line(w);
        for (std::uint32_t y = 0; y < h; ++y) {
            // libtiff takes a writable buffer and may change it, so each row is copied out of the
            // constant mosaic.
            std::copy_n(&raw[static_cast<std::size_t>(y) * w], w, line.data());
            if (TIFFWriteScanline(tif, line.data(), y, 0) != 1) return failure("cannot write row " + std::to_string(y));
        }
    }
    // The image directory has to be finished before the EXIF directory can be started on the same
    // handle.
    if (!TIFFWriteDirectory(tif)) return failure("cannot write the image directory");

    std::uint64_t exifOffset = 0;
    // TIFFCreateEXIFDirectory returns 0 for success, unlike the setters around it. The write
    // stores the directory's position in `exifOffset`, which the image directory needs next.
    if (TIFFCreateEXIFDirectory(tif) != 0 || !setNumbers(tif, EXIFTAG_ISOSPEEDRATINGS, {double(spec.iso)}) ||
        !TIFFWriteCustomDirectory(tif, &exifOffset))
        return failure("cannot write the EXIF directory");
    // Reading back the directory of tiles marked uncompressed, libtiff takes
    // their counts for their uncompressed size (and warns of it).
    const TIFFErrorHandler warnings = spec.losslessJpegTile ? TIFFSetWarningHandler(nullptr) : nullptr;
    const bool linked =
        TIFFSetDirectory(tif, 0) && TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset) && TIFFRewriteDirectory(tif);
    // The handler is shared by the whole process, so it is put back before the result is looked
    // at. Without tiles `warnings` is null, and setting it would silence libtiff's warnings, hence
    // the condition.
    if (spec.losslessJpegTile) TIFFSetWarningHandler(warnings);
    if (!linked) return failure("cannot link the EXIF directory");
    // Closing writes out what libtiff still holds, so it comes before the file is read back. The
    // owner gives up the handle first, or it would be closed twice.
    TIFF* closing = owner.release();
    TIFFClose(closing);
    if (spec.losslessJpegTile) {
        // The streams' own counts replace the uncompressed size libtiff wrote.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // 7 is TIFF's code for JPEG compression. The compression tag has one value and the byte
        // counts one per tile, so they go through different helpers; both keep the entry's type
        // and place.
        if (!patchFirstDirectoryEntry(bytes, TIFFTAG_COMPRESSION, 7) ||
            !patchFirstDirectoryValues(bytes, TIFFTAG_TILEBYTECOUNTS, tileSizes))
            return failure("cannot mark the tiles compressed");
        return writeBytes(path, bytes);
    }
    return {};
}

// Goes through a temporary file because writeDng works on a path.
vx::Result<std::vector<std::uint8_t>> dngBytes(const LinearImage& image, const DngSpec& spec) {
    // mkstemp replaces the X's in this string, creates the file and returns an open descriptor.
    // Only the unique name is wanted, so the descriptor is closed and writeDng opens the path
    // itself.
    std::string path = (std::filesystem::temp_directory_path() / "quenara-dng-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return failure("cannot create a temporary file");
    close(fd);
    vx::Status written = writeDng(path, image, spec);
    std::vector<std::uint8_t> bytes;
    if (written) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Removed before the status is checked, so a failed write leaves no file behind either.
    std::filesystem::remove(path);
    if (!written) return written.error();
    return bytes;
}

vx::Status writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing: a stream that failed to open ignores the write and
    // stays in its failed state.
    if (!out) return failure("cannot write " + path);
    return {};
}

std::vector<std::uint8_t> truncatedCopy(const std::vector<std::uint8_t>& bytes, std::size_t keep) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size()))};
}

// Overwrites random positions in [begin, end), with `end` limited to the size. Positions may
// repeat and a new value may equal the old one, so at most `count` bytes differ. An empty range
// gives an unchanged copy.
std::vector<std::uint8_t> corruptedCopy(const std::vector<std::uint8_t>& bytes, std::uint64_t seed, std::size_t count,
                                        std::size_t begin, std::size_t end) {
    std::vector<std::uint8_t> copy = bytes;
    end = std::min(end, copy.size());
    if (begin >= end) return copy;
    std::mt19937_64 random(seed);
    // The distribution includes both of its bounds, hence end - 1.
    std::uniform_int_distribution<std::size_t> where(begin, end - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (std::size_t i = 0; i < count; ++i) copy[where(random)] = static_cast<std::uint8_t>(value(random));
    return copy;
}

namespace {

// The first directory's entry of a tag: where its values are, their type and count.
struct Entry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t values = 0;  // where the values are
};

std::optional<Entry> firstDirectoryEntry(const std::vector<std::uint8_t>& bytes, std::uint16_t tag) {
    // Accepts only the "II" byte order and the classic TIFF number 42.
    if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I' || read16(bytes, 2) != 42) return std::nullopt;
    const std::size_t ifd = read32(bytes, 4);
    if (ifd + 2 > bytes.size()) return std::nullopt;
    const std::size_t entries = read16(bytes, ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: with the directory at 8,
        // entry 2 starts at 8 + 2 + 24 = 34.
        const std::size_t at = ifd + 2 + 12 * i;
        if (at + 12 > bytes.size()) return std::nullopt;
        if (read16(bytes, at) != tag) continue;
        Entry entry{read16(bytes, at + 2), read32(bytes, at + 4), at + 8};
        // Types other than SHORT and LONG get size 0 and are refused.
        const std::size_t size = entry.type == TIFF_SHORT ? 2 : entry.type == TIFF_LONG ? 4 : 0;
        if (!size) return std::nullopt;
        // Up to 4 bytes of values sit in the entry itself; beyond that the field holds their
        // offset. Two SHORTs fit, three take 6 bytes and lie elsewhere.
        if (size * entry.count > 4) entry.values = read32(bytes, at + 8);
        // Checks the whole value range here, so the functions that read and patch values need no
        // checks of their own.
        if (entry.values + size * entry.count > bytes.size()) return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

void write32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) b[at + k] = (value >> (8 * k)) & 0xFF;
}

}  // namespace

// An empty result stands for a missing tag, an unsupported type or a count of zero alike. SHORT
// values are widened to 32 bits.
std::vector<std::uint32_t> firstDirectoryValues(const std::vector<std::uint8_t>& bytes, std::uint16_t tag) {
    const auto entry = firstDirectoryEntry(bytes, tag);
    std::vector<std::uint32_t> values;
    if (!entry) return values;
    for (std::uint32_t i = 0; i < entry->count; ++i)
        values.push_back(entry->type == TIFF_SHORT ? read16(bytes, entry->values + 2 * i)
                                                   : read32(bytes, entry->values + 4 * i));
    return values;
}

// Overwrites values in place: type, count and file length stay, so the number of values must match
// exactly.
bool patchFirstDirectoryValues(std::vector<std::uint8_t>& bytes, std::uint16_t tag,
                               const std::vector<std::uint32_t>& values) {
    const auto entry = firstDirectoryEntry(bytes, tag);
    if (!entry || entry->count != values.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (entry->type == TIFF_LONG) {
            write32(bytes, entry->values + 4 * i, values[i]);
        } else {
            // Checked value by value, so the values before a refused one have already been
            // written.
            if (values[i] > 0xFFFF) return false;
            bytes[entry->values + 2 * i] = values[i] & 0xFF;
            bytes[entry->values + 2 * i + 1] = (values[i] >> 8) & 0xFF;
        }
    }
    return true;
}

// Appends a second copy of the tile data, points the offsets at it and cuts there. The directory
// and the old data stay whole in front, so the cut can reach nothing but tile data, wherever the
// directory lies. Returns empty when the file has no matching tile offsets and counts.
std::vector<std::uint8_t> tileDataCutCopy(const std::vector<std::uint8_t>& bytes, std::size_t keep) {
    std::vector<std::uint32_t> offsets = firstDirectoryValues(bytes, TIFFTAG_TILEOFFSETS);
    const std::vector<std::uint32_t> counts = firstDirectoryValues(bytes, TIFFTAG_TILEBYTECOUNTS);
    if (offsets.empty() || offsets.size() != counts.size()) return {};
    const std::uint32_t begin = *std::min_element(offsets.begin(), offsets.end());
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) end = std::max(end, offsets[i] + counts[i]);
    std::vector<std::uint8_t> copy = bytes;
    // In a file of 1000 bytes with tile data from 8 to 708, `moved` is 992: a tile at 208 goes to
    // 1200. Keeping 300 bytes ends the file at 1300, 100 bytes into that tile if it is longer.
    const auto moved = static_cast<std::uint32_t>(copy.size()) - begin;
    // Copies from `bytes`, because a vector may not insert a range of its own elements.
    copy.insert(copy.end(), bytes.begin() + begin, bytes.begin() + end);
    for (std::uint32_t& offset : offsets) offset += moved;
    if (!patchFirstDirectoryValues(copy, TIFFTAG_TILEOFFSETS, offsets)) return {};
    // `keep` counts bytes of tile data, not of the file; a value above their length keeps them
    // all.
    copy.resize(bytes.size() + std::min<std::size_t>(keep, end - begin));
    return copy;
}

bool patchFirstDirectoryEntry(std::vector<std::uint8_t>& bytes, std::uint16_t tag, std::uint32_t value) {
    // libtiff writes in host order; the fixtures are little-endian classic TIFF.
    if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I' || read16(bytes, 2) != 42) return false;
    const std::size_t ifd = read32(bytes, 4);
    if (ifd + 2 > bytes.size()) return false;
    const std::size_t entries = read16(bytes, ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        if (at + 12 > bytes.size()) return false;
        if (read16(bytes, at) != tag) continue;
        const std::uint16_t type = read16(bytes, at + 2);
        // A single SHORT or LONG always lies inside its entry, so no offset has to be followed;
        // other counts and types are refused.
        if (read32(bytes, at + 4) != 1 || (type != TIFF_SHORT && type != TIFF_LONG)) return false;
        // A SHORT fills the first two of the four value bytes, low byte first: 7 is written as 07
        // 00.
        if (type == TIFF_SHORT) {
            if (value > 0xFFFF) return false;
            bytes[at + 8] = value & 0xFF;
            bytes[at + 9] = (value >> 8) & 0xFF;
        } else {
            for (int k = 0; k < 4; ++k) bytes[at + 8 + k] = (value >> (8 * k)) & 0xFF;
        }
        return true;
    }
    return false;
}

}  // namespace vx::test
