#pragma once
// Small synthetic camera DNG files for tests and benchmarks. They are the only
// RAW files the project uses: a Bayer mosaic made from a clean linear RGB
// image, optionally with signal-dependent sensor noise, written with libtiff.
//
// Sensor model: the clean image is the scene as the camera sees it after its
// own white balance, so a grey pixel g gives raw counts
//   black + (white - black) * g * asShotNeutral[c]
// for the colour c of its site (clipped at the white level). A grey patch is
// therefore neutral once the as-shot white balance is applied.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace vx::test {

// Colours of the 2 × 2 cell, read top left, top right, bottom left, bottom right.
enum class CfaOrder { RGGB, GRBG, GBRG, BGGR };
const char* cfaOrderName(CfaOrder order);  // "RGGB", ...

// Linear RGB in 0..1 (values above 1 clip at the white level), three floats a
// pixel, rows top-down. The decoder refuses mosaics narrower or lower than 22
// sites, so fixtures meant to decode are at least that large.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    static LinearImage filled(int width, int height, std::array<float, 3> colour);
    // The image repeated (mirrored at every other copy, so no seams) to fill a larger size.
    LinearImage tiled(int width, int height) const;
    float* pixel(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const float* pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// An 8-bit sRGB photo (PNG, JPEG, ...) decoded and linearised.
vx::Result<LinearImage> loadLinearPhoto(const std::string& path);

// Poisson-Gaussian sensor noise: the signal in counts above black is gain ×
// Poisson(signal / gain), plus Gaussian read noise of `readNoise` counts.
// The same seed gives the same file.
struct SensorNoise {
    double gain = 1.0;       // counts per electron
    double readNoise = 2.0;  // standard deviation in counts
    std::uint64_t seed = 1;
};

struct DngCrop {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// A made-up camera: its colour matrix (XYZ to camera, row-major) is the sRGB
// matrix with some channel crosstalk and unequal channel sensitivities, so its
// white under D65 is kDefaultAsShotNeutral.
std::array<double, 9> defaultColorMatrix();
inline constexpr std::array<double, 3> kDefaultAsShotNeutral = {0.5, 1.0, 0.7};

// The camera's response to a white of the given XYZ, scaled so its largest
// channel is 1: the AsShotNeutral of a photo taken under that light.
std::array<double, 3> cameraNeutral(const std::array<double, 9>& colorMatrix, std::array<double, 3> xyz);

struct DngSpec {
    CfaOrder cfa = CfaOrder::RGGB;
    std::uint16_t blackLevel = 256;
    std::uint16_t whiteLevel = 4095;
    std::array<double, 9> colorMatrix1 = defaultColorMatrix();
    std::uint16_t calibrationIlluminant1 = 21;  // D65
    std::array<double, 3> asShotNeutral = kDefaultAsShotNeutral;
    std::string make = "Quenara Labs";
    std::string model = "Synthetic S1";
    std::string software = "Quenara test fixtures";  // what made the file: a camera's firmware
    std::uint16_t iso = 200;
    std::uint16_t orientation = 1;  // TIFF/EXIF orientation code
    std::optional<DngCrop> defaultCrop;
    std::optional<SensorNoise> noise;
    // Square tiles of this side (a multiple of 16), each a lossless JPEG
    // (compression 7, one component at 16 bits), in place of uncompressed
    // strips; tiles past the image's edge repeat its last row and column.
    std::optional<std::uint32_t> losslessJpegTile;
    // A damaged file: each tile's stream cut to its first bytes, and its byte count with it.
    std::optional<std::size_t> tileBytesKept;
};

// The raw counts the file stores, one per site, rows top-down.
std::vector<std::uint16_t> makeMosaic(const LinearImage& image, const DngSpec& spec);

vx::Status writeDng(const std::string& path, const LinearImage& image, const DngSpec& spec);
vx::Result<std::vector<std::uint8_t>> dngBytes(const LinearImage& image, const DngSpec& spec);

// Damaged copies for the failure paths of RAW loading. libtiff writes the
// directories after the pixels, so a truncation that cuts the pixels also
// loses the directory; to keep the directory and lose pixels, point the strip
// offset (tag 273) near the end with patchFirstDirectoryEntry.
std::vector<std::uint8_t> truncatedCopy(const std::vector<std::uint8_t>& bytes, std::size_t keep);
// `count` bytes in [begin, end) replaced by random ones (seeded).
std::vector<std::uint8_t> corruptedCopy(const std::vector<std::uint8_t>& bytes, std::uint64_t seed,
                                        std::size_t count, std::size_t begin, std::size_t end);
// The value of a SHORT or LONG entry of the first directory rewritten in place
// (e.g. a width of 0 or a strip offset past the end); false when the entry is
// not there.
bool patchFirstDirectoryEntry(std::vector<std::uint8_t>& bytes, std::uint16_t tag, std::uint32_t value);
// The values of a SHORT or LONG entry of the first directory, e.g. the tile
// offsets (324) or byte counts (325); empty when the entry is not there.
std::vector<std::uint32_t> firstDirectoryValues(const std::vector<std::uint8_t>& bytes, std::uint16_t tag);
// Every value of such an entry rewritten in place; false when it is not there
// (or a value does not fit a SHORT entry).
bool patchFirstDirectoryValues(std::vector<std::uint8_t>& bytes, std::uint16_t tag,
                               const std::vector<std::uint32_t>& values);
// A tiled DNG whose tile data are cut short by a truncation that keeps its
// directories: the tile data are copied to the end of the file, the offsets
// point at the copy, and the copy keeps `keep` of its bytes.
std::vector<std::uint8_t> tileDataCutCopy(const std::vector<std::uint8_t>& bytes, std::size_t keep);

vx::Status writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vx::test
