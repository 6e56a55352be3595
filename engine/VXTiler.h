#pragma once
// Splits a width × height area into overlapping tiles, so that a filter with
// a given reach can run tile by tile on float ARGB buffers (16 bytes a pixel,
// rows top-down), serially or with the rows of tiles in parallel.

#include <cstdint>
#include <functional>

struct VXTileRect {
    std::int32_t x = 0;
    std::int32_t y = 0;  // from the top
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const VXTileRect&) const = default;
};

class VXTiler {
public:
    // Called with the padded tile and its insets (left, top, right, bottom).
    using TileBlock = std::function<void(VXTileRect padded, std::int32_t left, std::int32_t top, std::int32_t right,
                                         std::int32_t bottom)>;
    // Called with a padded input tile, an output tile of the same size, and that size.
    using FilterBlock = std::function<void(const float* input, float* output, std::int32_t width, std::int32_t height)>;
    using EstimateBlock = std::function<void(std::int32_t width, std::int32_t height)>;

    // An empty area, a tile size below 1 or a negative radius gives no tiles.
    static void tileWidth(std::int32_t width, std::int32_t height, std::int32_t maxTileSize, std::int32_t radius,
                          const TileBlock& tileBlock, bool parallel);
    // Runs the filter on every padded tile and assembles the tiles proper
    // into the output (which may be the input). With the test flag the filter
    // also runs once on the whole input and every differing pixel is printed.
    static void tileBuffer(const float* input, float* output, std::int32_t width, std::int32_t height,
                           std::int32_t maxTileSize, std::int32_t radius, bool parallel, const FilterBlock& tileBlock,
                           bool test = false);
    static void estimateTilingForWitdh(std::int32_t width, std::int32_t height, std::int32_t maxTileSize,
                                       std::int32_t radius, const EstimateBlock& tileBlock);
};
