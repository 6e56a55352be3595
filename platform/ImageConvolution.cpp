/*
 * Filters packed images with either a weighted float kernel or a byte box mean. The float entry
 * points differ only in channel count and share one routine, which checks its arguments and then
 * builds each output row on its own from the source rows the kernel reaches. The box filter has no
 * weights, so it keeps running sums instead: one for each byte column, slid downwards, and a
 * window across them, slid sideways. Both treat borders by clamping coordinates to the image.
 * Source pixels are only read and each task writes its own rows, so tasks need no locking.
 */
#include "platform/ImageConvolution.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/Float4.h"
#include "platform/ImageError.h"
#include "platform/Parallel.h"

namespace vx {

namespace {

// Odd sides give the kernel a centre, so side / 2 reaches equally far both ways; the filters below
// rely on this and on non-empty images.
Status checkArguments(const void* src, const void* dst, int width, int height, int kernelHeight,
                      int kernelWidth) {
    if (!src || !dst) return imageError(kImageErrorNullBuffer, "null image buffer");
    if (src == dst) return imageError(kImageErrorBuffersOverlap, "source and destination are one buffer");
    if (width <= 0 || height <= 0) return imageError(kImageErrorInvalidSize, "empty image");
    if (kernelHeight <= 0 || kernelWidth <= 0 || kernelHeight % 2 == 0 || kernelWidth % 2 == 0)
        return imageError(kImageErrorInvalidKernelSize, "kernel sides must be odd");
    return {};
}

// One output row of `channels` interleaved floats. Each source row the kernel
// reaches is copied once with its border samples repeated, so the inner loop is
// a plain multiply-add over the whole row.
void convolveRow(const float* src, float* dstRow, int width, int height, int channels, int y,
                 const float* kernel, int kernelHeight, int kernelWidth, float bias,
                 std::vector<float>& padded, std::vector<float>& acc) {
    const std::size_t rowFloats = std::size_t(width) * channels;
    const int halfW = kernelWidth / 2, halfH = kernelHeight / 2;
    // Padded pixel p holds source column p - halfW, clamped. With width 5 and kernel width 3 the
    // seven pixels are columns 0, 0, 1, 2, 3, 4, 4.
    padded.resize(std::size_t(width + kernelWidth - 1) * channels + 4);
    acc.assign(rowFloats, 0.0f);
    for (int i = 0; i < kernelHeight; ++i) {
        const int sy = std::clamp(y + i - halfH, 0, height - 1);
        const float* row = src + std::size_t(sy) * rowFloats;
        for (int p = 0; p < width + kernelWidth - 1; ++p) {
            const int sx = std::clamp(p - halfW, 0, width - 1);
            std::copy_n(row + std::size_t(sx) * channels, channels, padded.data() + std::size_t(p) * channels);
        }
        // Starting j pixels into the padded row lines up column x + j - halfW with output x, so
        // one weight serves the whole row and no border test is needed.
        for (int j = 0; j < kernelWidth; ++j) {
            const Float4 w = splatFloat4(kernel[i * kernelWidth + j]);
            const float* in = padded.data() + std::size_t(j) * channels;
            float* out = acc.data();
            std::size_t t = 0;
            for (; t + 4 <= rowFloats; t += 4) storeFloat4(out + t, loadFloat4(out + t) + w * loadFloat4(in + t));
            // Finishes the up to three floats left over when the row is not a multiple of four.
            for (; t < rowFloats; ++t) out[t] += w[0] * in[t];
        }
    }
    for (std::size_t t = 0; t < rowFloats; ++t) dstRow[t] = acc[t] + bias;
}

Status convolve(const float* src, float* dst, int width, int height, int channels, const float* kernel,
                int kernelHeight, int kernelWidth, float bias) {
    if (Status s = checkArguments(src, dst, width, height, kernelHeight, kernelWidth); !s) return s;
    if (!kernel) return imageError(kImageErrorNullBuffer, "null kernel");
    parallelRows(std::size_t(height), [&](std::size_t y) {
        // Local to the call, so rows running at the same time never share scratch space.
        std::vector<float> padded, acc;
        convolveRow(src, dst + y * std::size_t(width) * channels, width, height, channels, int(y), kernel,
                    kernelHeight, kernelWidth, bias, padded, acc);
    });
    return {};
}

}  // namespace

Status convolvePlanarF(const float* src, float* dst, int width, int height, const float* kernel,
                       int kernelHeight, int kernelWidth, float bias) {
    return convolve(src, dst, width, height, 1, kernel, kernelHeight, kernelWidth, bias);
}

Status convolveARGBFFFF(const float* src, float* dst, int width, int height, const float* kernel,
                        int kernelHeight, int kernelWidth, float bias) {
    return convolve(src, dst, width, height, 4, kernel, kernelHeight, kernelWidth, bias);
}

Status boxConvolveARGB8888(const std::uint8_t* src, std::uint8_t* dst, int width, int height,
                           int kernelHeight, int kernelWidth) {
    if (Status s = checkArguments(src, dst, width, height, kernelHeight, kernelWidth); !s) return s;
    const int halfW = kernelWidth / 2, halfH = kernelHeight / 2;
    const std::uint64_t area = std::uint64_t(kernelHeight) * std::uint64_t(kernelWidth);
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Bands of rows run concurrently. Each keeps the column sums of the kernel's
    // rows and slides them down one row at a time, so a tall box costs no more
    // than a short one; the sums are integers, so the bands agree exactly with
    // sums formed row by row.
    constexpr int kBandRows = 32;
    // Rounds up, so 70 rows make three bands: 0 to 31, 32 to 63 and 64 to 69.
    const int bands = (height + kBandRows - 1) / kBandRows;
    parallelRows(std::size_t(bands), [&](std::size_t band) {
        const int firstRow = int(band) * kBandRows, endRow = std::min(height, firstRow + kBandRows);
        std::vector<std::uint64_t> columns(rowBytes, 0);
        auto addRow = [&](int sy, std::uint64_t times) {
            const std::uint8_t* row = src + std::size_t(sy) * rowBytes;
            for (std::size_t t = 0; t < rowBytes; ++t) columns[t] += times * row[t];
        };
        auto clampRow = [&](int sy) { return std::clamp(sy, 0, height - 1); };
        const int top = firstRow - halfH, bottom = firstRow + halfH;
        // Kernel rows above the image all repeat row 0. With firstRow 0 and halfH 2, top is -2:
        // row 0 is added twice here and once in the loop below, weighing three.
        if (top < 0) addRow(0, std::uint64_t(-top));
        if (bottom > height - 1) addRow(height - 1, std::uint64_t(bottom - (height - 1)));
        for (int sy = std::max(top, 0); sy <= std::min(bottom, height - 1); ++sy) addRow(sy, 1);

        auto column = [&](int x, int c) { return columns[std::size_t(std::clamp(x, 0, width - 1)) * 4 + c]; };
        for (int y = firstRow; y < endRow; ++y) {
            std::uint8_t* out = dst + std::size_t(y) * rowBytes;
            for (int c = 0; c < 4; ++c) {
                std::uint64_t window = 0;
                for (int x = -halfW; x <= halfW; ++x) window += column(x, c);
                for (int x = 0; x < width; ++x) {
                    // Adding half the area rounds to nearest: for a 3 × 3 box, a sum of 14 gives
                    // (14 + 4) / 9 = 2, and 13 gives 1.
                    out[std::size_t(x) * 4 + c] = std::uint8_t((window + area / 2) / area);
                    // Moves the window's centre from x to x + 1; adding before subtracting keeps
                    // the unsigned sum from dipping below zero.
                    window += column(x + halfW + 1, c);
                    window -= column(x - halfW, c);
                }
            }
            // The band's last row needs no slide, since the next band forms its own starting sums.
            if (y + 1 < endRow) {
                const std::uint8_t* enter = src + std::size_t(clampRow(y + 1 + halfH)) * rowBytes;
                const std::uint8_t* leave = src + std::size_t(clampRow(y - halfH)) * rowBytes;
                for (std::size_t t = 0; t < rowBytes; ++t) columns[t] = columns[t] + enter[t] - leave[t];
            }
        }
    });
    return {};
}

}  // namespace vx
