/*
 * Computes the DCT of 8 × 8 blocks one line at a time against DCTbasis, and a Walsh–Hadamard
 * transform by in-place butterflies. The in-place block overload of DCT2D8x8 carries the DCT work:
 * the patch overload gathers 64 pixels and passes them to it, and the inverse functions pass it
 * blocks that lie 64 floats apart in a buffer. walsh is separate and treats rows and columns with
 * the same line routine, changing only the stride.
 */
#include "kernels/DctTransforms.h"

#include <cmath>
#include <cstdio>
#include <utility>

// With a valid flag, source and destination must not overlap: each output needs all eight inputs,
// and the first is stored before the second is summed.
void DCT1D(const float* source, float* destination, int flag) {
    if (flag == 1) {
        for (int k = 0; k < 8; ++k) {
            float sum = 0.0f;
            for (int n = 0; n < 8; ++n) sum += source[n] * DCTbasis[k][n];
            destination[k] = sum;
        }
    } else if (flag == -1) {
        for (int n = 0; n < 8; ++n) {
            float sum = 0.0f;
            for (int k = 0; k < 8; ++k) sum += source[k] * DCTbasis[k][n];
            destination[n] = sum;
        }
    } else {
        std::printf("Error: DCT1D flag should be 1 (forward) or -1 (inverse). \n");
    }
}

namespace {
void transpose8x8(const float* in, float* out) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) out[8 * j + i] = in[8 * i + j];
}
}  // namespace

void DCT2D8x8(float* block, int flag) {
    if (flag != 1 && flag != -1) {
        DCT1D(block, block, flag);  // prints the error line, writes nothing
        return;
    }
    float rows[64];
    float turned[64];
    for (int i = 0; i < 8; ++i) DCT1D(block + 8 * i, rows + 8 * i, flag);
    transpose8x8(rows, turned);
    // The rows of turned are the block's columns, so the same row routine finishes the second
    // dimension; the last transpose restores the 8 × v + u layout.
    for (int i = 0; i < 8; ++i) DCT1D(turned + 8 * i, rows + 8 * i, flag);
    transpose8x8(rows, block);
}

void DCT2D8x8(int x, int y, const float* source, float* destination, int width, int height) {
    if (!(x < width - 8 && y < height - 8)) return;
    float block[64];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            block[8 * i + j] = source[static_cast<std::ptrdiff_t>(y + i) * width + x + j];
    DCT2D8x8(block, 1);
    // Each patch position owns 64 floats, so overlapping patches do not collide: at width 100,
    // patch (3, 2) is slot 203 and starts at float 12992.
    float* out = destination + 64 * (static_cast<std::ptrdiff_t>(y) * width + x);
    for (int k = 0; k < 64; ++k) out[k] = block[k];
}

void iDCT2D8x8(std::size_t i, float* buffer, std::size_t count) {
    if (i < count) DCT2D8x8(buffer + 64 * i, -1);
}

void VX_iDCT8x8(float* buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) iDCT2D8x8(i, buffer, count);
}

namespace {

int log2Exact(int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// Mirrors the low bits of value: with 3 bits, 1 (001) becomes 4 (100) and 3 (011) becomes 6 (110).
unsigned reverseBits(unsigned value, int bits) {
    unsigned out = 0;
    for (int b = 0; b < bits; ++b) out |= ((value >> b) & 1u) << (bits - 1 - b);
    return out;
}

// One line of n triplets, `stride` floats apart.
void walshLine(float* line, int n, std::ptrdiff_t stride) {
    auto at = [&](int index) { return line + stride * index; };
    // h is the distance between paired elements and doubles each pass; after the last pass every
    // element combines all n inputs, which takes a power-of-two n.
    for (int h = 1; h < n; h *= 2) {
        for (int block = 0; block < n; block += 2 * h) {
            for (int m = 0; m < h; ++m) {
                float* a = at(block + m);
                float* b = at(block + h + m);
                for (int c = 0; c < 3; ++c) {
                    float sum = a[c] + b[c];
                    float diff = a[c] - b[c];
                    a[c] = sum;
                    b[c] = diff;
                }
            }
        }
    }
    const float scale = 1.0f / std::sqrt(static_cast<float>(n));
    for (int index = 0; index < n; ++index)
        for (int c = 0; c < 3; ++c) at(index)[c] *= scale;
    const int bits = log2Exact(n);
    for (int index = 0; index < n; ++index) {
        int partner = static_cast<int>(reverseBits(static_cast<unsigned>(index), bits));
        // Swaps each pair once; without the test the later visit would undo the swap. For n = 8
        // only 1 and 4, and 3 and 6, change places.
        if (partner > index)
            for (int c = 0; c < 3; ++c) std::swap(at(index)[c], at(partner)[c]);
    }
}

}  // namespace

void walsh(float* triplets, int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) walshLine(triplets + static_cast<std::ptrdiff_t>(y) * width * 3, width, 3);
    for (int x = 0; x < width; ++x)
        walshLine(triplets + static_cast<std::ptrdiff_t>(x) * 3, height, static_cast<std::ptrdiff_t>(width) * 3);
}
