/*
 * Builds small RAW files in memory, some whole and some with picture data missing, misplaced or
 * cut. One scene and one sensor description feed the DNG and RW2 writers, while the NEF and CR3
 * files are made from sizes and, for the NEF, patterned bytes. Damage is either asked of a writer
 * through its arguments or done afterwards, by shortening the bytes or rewriting tile offsets and
 * byte counts in the first directory.
 */
#include "support/CutShortRawFiles.h"

#include "support/MakerRawFiles.h"

#include <algorithm>
#include <stdexcept>

namespace vx::test {

namespace {

constexpr int kWidth = 112, kHeight = 84;  // the RW2 code takes groups of 14 columns

// Tiles of 32 over 112 × 84 pixels make 4 across and 3 down. A failed write throws, so no fixture
// is built from an empty file.
std::vector<std::uint8_t> tiledDng(std::optional<std::size_t> tileBytesKept = std::nullopt) {
    DngSpec spec = rawFixtureSpec();
    spec.losslessJpegTile = 32;
    spec.tileBytesKept = tileBytesKept;
    auto bytes = dngBytes(rawFixtureScene(), spec);
    if (!bytes) throw std::runtime_error(bytes.error().localizedDescription());
    return *bytes;
}

// Takes the high byte of each generator step, since the low bits of such a generator repeat after
// few steps; the fixed start gives the same bytes on each run.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : out) b = std::uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    return out;
}

}  // namespace

LinearImage rawFixtureScene() {
    LinearImage image = LinearImage::filled(kWidth, kHeight, {0, 0, 0});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.15f + 0.5f * float(x) / kWidth;
            p[1] = 0.25f + 0.4f * float(y) / kHeight;
            p[2] = 0.45f;
        }
    return image;
}

DngSpec rawFixtureSpec() {
    DngSpec spec;
    spec.model = "Q1";
    spec.noise = SensorNoise{0.05, 1.0, 11};
    return spec;
}

std::vector<RawFixture> soundRawFiles() {
    return {{"tiles.dng", "lossless_dng_load_raw()", tiledDng()},
            {"sound.rw2", "panasonic_load_raw()", rw2Bytes(rawFixtureScene(), rawFixtureSpec())}};
}

std::vector<RawFixture> cutShortRawFiles() {
    const std::vector<std::uint8_t> tiles = tiledDng();
    std::vector<std::uint8_t> pastTheEnd = tiles;
    std::vector<std::uint32_t> offsets = firstDirectoryValues(pastTheEnd, 324);
    // Adding the file's whole length puts each tile at or beyond the end, while the directory
    // stays readable.
    for (std::uint32_t& offset : offsets) offset += std::uint32_t(pastTheEnd.size());
    patchFirstDirectoryValues(pastTheEnd, 324, offsets);

    Rw2Layout twentyMegabytes;
    twentyMegabytes.declaredBytes = 20u << 20;
    const std::vector<std::uint8_t> rw2 = rw2Bytes(rawFixtureScene(), rawFixtureSpec());

    return {
        {"tiny-tiles.dng", "lossless_dng_load_raw()", tiledDng(22)},
        {"tiles-past-the-end.dng", "lossless_dng_load_raw()", pastTheEnd},
        {"cut-in-the-tiles.dng", "lossless_dng_load_raw()", tileDataCutCopy(tiles, tiles.size() / 2)},
        {"declares-20-mb.rw2", "panasonic_load_raw()",
         truncatedCopy(rw2Bytes(rawFixtureScene(), rawFixtureSpec(), twentyMegabytes), 12 << 10)},
        {"cut-in-the-data.rw2", "panasonic_load_raw()", truncatedCopy(rw2, rw2.size() - 5000)},
        {"18-bytes.nef", "nikon_load_raw()", nefBytes(kWidth, kHeight, pattern(18))},
        {"track-past-the-end.cr3", "crxLoadRaw()", cr3Bytes(128, 96, 6 << 20, 1000)},
    };
}

std::vector<RawFixture> badlyDecodingRawFiles() {
    // The tile data moved to the end of the file, the last tile cut there
    // and its byte count with it: every tile the directory declares is in
    // the file, and the last one's stream stops without its end.
    const std::vector<std::uint8_t> tiles = tiledDng();
    std::vector<std::uint32_t> counts = firstDirectoryValues(tiles, 325);
    // Rounded down: of 401 bytes, 200 are lost and 201 kept.
    const std::uint32_t lost = counts.back() / 2;
    std::size_t held = 0;
    for (std::uint32_t c : counts) held += c;
    // This position falls inside the last tile because the tiles lie back to back in index order.
    // The counts are lowered only afterwards, as the copy measures the tile data by the counts in
    // `tiles`.
    std::vector<std::uint8_t> cut = tileDataCutCopy(tiles, held - lost);
    counts.back() -= lost;
    patchFirstDirectoryValues(cut, 325, counts);
    return {{"stream-cut-at-the-end.dng", "lossless_dng_load_raw()", cut},
            {"no-nikon-code.nef", "nikon_load_raw()", nefBytes(kWidth, kHeight, pattern(kWidth * kHeight))}};
}

}  // namespace vx::test
