/*
 * Cuts an area into a grid of tiles, widens each by the filter's reach and hands it to a block.
 * tileWidth does the walking for both other operations: the estimate only passes on padded sizes,
 * while tileBuffer copies each padded tile out, filters it and writes back the part without
 * padding. Tiles proper cover the area without overlapping, which lets parallel rows share one
 * target.
 */
#include "engine/VXTiler.h"

#include "platform/Log.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Grid {
    std::int32_t nx = 0, ny = 0, tw = 0, th = 0;
};

Grid gridFor(std::int32_t W, std::int32_t H, std::int32_t S) {
    Grid g;
    if (W <= 0 || H <= 0 || S <= 0) return g;
    // Rounding the count up and the tile size down leaves a remainder for the last tile: W 10 and
    // S 4 give 3 columns of width 3, 3 and 4. Zero counts mean no grid.
    g.nx = std::int32_t(std::ceil(double(W) / double(S)));
    g.ny = std::int32_t(std::ceil(double(H) / double(S)));
    g.tw = W / g.nx;
    g.th = H / g.ny;
    return g;
}

void visitTile(const Grid& g, std::int32_t W, std::int32_t H, std::int32_t r, std::int32_t i, std::int32_t j,
               const VXTiler::TileBlock& block) {
    const std::int32_t x = g.tw * i, y = g.th * j;
    const std::int32_t wt = i == g.nx - 1 ? W - g.tw * i : g.tw;
    const std::int32_t ht = j == g.ny - 1 ? H - g.th * j : g.th;
    // Padding is cut at the area's edges. With W 10, S 4 and r 2, the first column gets 0 on the
    // left and 2 on the right, so x 0 and width 5; the last gets 2 and 0, so x 4 and width 6.
    const std::int32_t lp = std::min(x, r), tp = std::min(y, r);
    const std::int32_t rp = std::min(r, W - x - wt), bp = std::min(r, H - y - ht);
    block(VXTileRect{x - lp, y - tp, wt + lp + rp, ht + tp + bp}, lp, tp, rp, bp);
}

}  // namespace

void VXTiler::tileWidth(std::int32_t W, std::int32_t H, std::int32_t S, std::int32_t r, const TileBlock& tileBlock,
                        bool parallel) {
    const Grid g = gridFor(W, H, S);
    if (!g.nx || !g.ny || r < 0) return;
    // One call handles a whole row of tiles in order. In parallel mode several rows may be
    // running, so the block must tolerate concurrent calls.
    auto row = [&](std::size_t j) {
        for (std::int32_t i = 0; i < g.nx; ++i) visitTile(g, W, H, r, i, std::int32_t(j), tileBlock);
    };
    if (parallel) {
        vx::parallelRows(std::size_t(g.ny), row);
    } else {
        for (std::int32_t j = 0; j < g.ny; ++j) row(std::size_t(j));
    }
}

void VXTiler::estimateTilingForWitdh(std::int32_t W, std::int32_t H, std::int32_t S, std::int32_t r,
                                     const EstimateBlock& tileBlock) {
    tileWidth(W, H, S, r,
              [&](VXTileRect padded, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
                  tileBlock(padded.width, padded.height);
              },
              false);
}

void VXTiler::tileBuffer(const float* input, float* output, std::int32_t W, std::int32_t H, std::int32_t S,
                         std::int32_t r, bool parallel, const FilterBlock& tileBlock, bool test) {
    // Without a grid no tile is drawn: leave the output as it stands rather
    // than copy an unwritten intermediate over it.
    if (!input || !output || W <= 0 || H <= 0 || S <= 0 || r < 0) return;
    const std::size_t pixels = std::size_t(W) * std::size_t(H);
    // In place, the tiles are assembled apart and copied over at the end; the
    // test run then needs the input as it was.
    std::vector<float> intermediate;
    float* target = output;
    // Writing straight into the input would let a later tile's padding pick up pixels that are
    // already filtered.
    if (input == output) {
        intermediate.resize(pixels * 4);
        target = intermediate.data();
    }
    tileWidth(W, H, S, r,
              [&](VXTileRect p, std::int32_t lp, std::int32_t tp, std::int32_t rp, std::int32_t bp) {
                  // Buffers belong to one tile, so tiles running at the same time share no scratch
                  // memory.
                  std::vector<float> in(std::size_t(p.width) * std::size_t(p.height) * 4);
                  std::vector<float> out(in.size());
                  for (std::int32_t row = 0; row < p.height; ++row)
                      std::memcpy(in.data() + std::size_t(row) * std::size_t(p.width) * 4,
                                  input + (std::size_t(p.y + row) * std::size_t(W) + std::size_t(p.x)) * 4,
                                  std::size_t(p.width) * 16);
                  tileBlock(in.data(), out.data(), p.width, p.height);
                  const std::int32_t properWidth = p.width - lp - rp;
                  // Skips the padding rows and, through lp and properWidth, the padding columns:
                  // their results lack the full surroundings and belong to neighbouring tiles.
                  for (std::int32_t row = tp; row < p.height - bp; ++row)
                      std::memcpy(target + (std::size_t(p.y + row) * std::size_t(W) + std::size_t(p.x + lp)) * 4,
                                  out.data() + (std::size_t(row) * std::size_t(p.width) + std::size_t(lp)) * 4,
                                  std::size_t(properWidth) * 16);
              },
              parallel);

    if (test) {
        std::vector<float> whole(pixels * 4);
        tileBlock(input, whole.data(), W, H);
        bool passed = true;
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                const std::size_t k = (std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4;
                // Compares red, green and blue exactly, without a tolerance; alpha, at k, is left
                // out. It reads target, since an in-place output is not yet filled here.
                const float dr = whole[k + 1] - target[k + 1], dg = whole[k + 2] - target[k + 2],
                            db = whole[k + 3] - target[k + 3];
                if (dr != 0 || dg != 0 || db != 0) {
                    passed = false;
                    std::printf("inconsistensy at: %d:%d : r:%f, g:%f, b:%f\n", x, y, double(dr), double(dg), double(db));
                }
            }
        VX_LOG_INFO("TEST: %s", passed ? "Passed" : "Failed");
    }
    if (target != output) std::memcpy(output, target, pixels * 16);
}
