// A literal scalar reference of the block-matching denoiser, written from the
// algorithm with plain loops (no vectors, no shared row transforms, no phases,
// the Walsh-Hadamard transform by its definition), against vx_denoise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernels/KernelTestImages.h"
#include "kernels/VXDenoise.h"

namespace {

struct Basis {
    float dct[8][8];     // dct[k][n] = s(k) cos((2n + 1) k pi / 16)
    float kaiser[8][8];  // outer product of the 8-point Kaiser window, beta 2, four decimals
    Basis() {
        const double pi = 3.14159265358979323846;
        double window[8];
        for (int n = 0; n < 8; ++n) {
            const double t = 2.0 * n / 7.0 - 1.0;
            window[n] = std::cyl_bessel_i(0.0, 2.0 * std::sqrt(1.0 - t * t)) / std::cyl_bessel_i(0.0, 2.0);
        }
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) {
                dct[k][n] = float((k == 0 ? std::sqrt(1.0 / 8.0) : 0.5) * std::cos((2 * n + 1) * k * pi / 16));
                kaiser[k][n] = float(std::round(window[k] * window[n] * 1e4) / 1e4);
            }
    }
};
const Basis basis;

std::vector<int> referencePositions(int n) {
    // Every fifth position from 8 while below n - 15, then n - 16 if not reached yet.
    std::vector<int> list;
    for (int p = 8; p < n - 15; p += 5) list.push_back(p);
    if (list.empty() || list.back() < n - 16) list.push_back(n - 16);
    return list;
}

// Filters one bordered plane of W x H samples with matching on guide.
std::vector<float> filterPlane(const std::vector<float>& guide, const std::vector<float>& channel,
                               const std::vector<float>& threshold, int W, int H, float sigma) {
    const std::vector<int> columns = referencePositions(W);
    const std::vector<int> rows = referencePositions(H);
    std::vector<float> sum(std::size_t(W) * H, 0.0f), weight(std::size_t(W) * H, 0.0f);
    auto at = [W](int x, int y) { return std::size_t(y) * W + x; };

    for (int y : rows) {
        for (int x : columns) {
            // Matching: the 15 nearest candidates, equal distances in visiting order.
            struct Candidate {
                float distance;
                int x, y;
            };
            std::vector<Candidate> visited;
            for (int band = 0; band < 4; ++band)
                for (int dx = -8; dx <= 7; ++dx)
                    for (int dy = -8 + 4 * band; dy < -4 + 4 * band; ++dy) {
                        float d = 0.0f;
                        for (int i = 0; i < 8; ++i)
                            for (int j = 0; j < 8; ++j) {
                                const float e = guide[at(x + j, y + i)] - guide[at(x + dx + j, y + dy + i)];
                                d += e * e;
                            }
                        visited.push_back({d, x + dx, y + dy});
                    }
            std::stable_sort(visited.begin(), visited.end(),
                             [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
            int px[16] = {x}, py[16] = {y};
            for (int g = 1; g < 16; ++g) {
                px[g] = visited[g - 1].x;
                py[g] = visited[g - 1].y;
            }

            // The DCT of each patch: rows, then columns.
            float coefficients[16][8][8];
            for (int g = 0; g < 16; ++g) {
                float rowsDone[8][8];
                for (int i = 0; i < 8; ++i)
                    for (int u = 0; u < 8; ++u) {
                        float s = 0.0f;
                        for (int n = 0; n < 8; ++n) s += channel[at(px[g] + n, py[g] + i)] * basis.dct[u][n];
                        rowsDone[i][u] = s;
                    }
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        float s = 0.0f;
                        for (int i = 0; i < 8; ++i) s += rowsDone[i][u] * basis.dct[v][i];
                        coefficients[g][v][u] = s;
                    }
            }

            // Across the group: Walsh-Hadamard by its definition, hard threshold, back, / 16.
            const float lambda = 2.7f / 255.0f * sigma * 4.0f * threshold[at(x, y)];
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    float b[16], a[16];
                    for (int i = 0; i < 16; ++i) {
                        float s = 0.0f;
                        for (int g = 0; g < 16; ++g)
                            s += (__builtin_popcount(i & g) % 2 ? -1.0f : 1.0f) * coefficients[g][v][u];
                        b[i] = s * s > lambda * lambda ? s : 0.0f;
                    }
                    for (int g = 0; g < 16; ++g) {
                        float s = 0.0f;
                        for (int i = 0; i < 16; ++i) s += (__builtin_popcount(i & g) % 2 ? -1.0f : 1.0f) * b[i];
                        a[g] = s / 16.0f;
                    }
                    for (int g = 0; g < 16; ++g) coefficients[g][v][u] = a[g];
                }

            // Back to pixels, then Kaiser-weighted into the sums.
            for (int g = 0; g < 16; ++g) {
                float columnsDone[8][8];
                for (int v = 0; v < 8; ++v)
                    for (int j = 0; j < 8; ++j) {
                        float s = 0.0f;
                        for (int u = 0; u < 8; ++u) s += coefficients[g][v][u] * basis.dct[u][j];
                        columnsDone[v][j] = s;
                    }
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        float s = 0.0f;
                        for (int v = 0; v < 8; ++v) s += columnsDone[v][j] * basis.dct[v][i];
                        sum[at(px[g] + j, py[g] + i)] += basis.kaiser[i][j] * s;
                        weight[at(px[g] + j, py[g] + i)] += basis.kaiser[i][j];
                    }
            }
        }
    }
    std::vector<float> estimate(sum.size(), 0.0f);
    for (std::size_t p = 0; p < sum.size(); ++p)
        if (weight[p] > 0) estimate[p] = sum[p] / weight[p];
    return estimate;
}

int mirror(int u, int n) {
    if (u < 0) u = -u;
    if (u >= n) u = 2 * n - 2 - u;
    return std::clamp(u, 0, n - 1);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// vx_denoise: tiles of at most 512 with a border of 17, matching on the guide's luma.
std::vector<float> referenceDenoise(const std::vector<float>& source, const std::vector<float>& guide, int width,
                                    int height, float amount) {
    const float sigma = amount * 100.0f;
    const int border = 17;
    const int tilesX = (width + 511) / 512, tilesY = (height + 511) / 512;
    std::vector<float> out(source.size(), 0.0f);
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = width * tx / tilesX, x1 = width * (tx + 1) / tilesX;
            const int y0 = height * ty / tilesY, y1 = height * (ty + 1) / tilesY;
            const int W = x1 - x0 + 2 * border, H = y1 - y0 + 2 * border;
            std::vector<float> guidePlane(std::size_t(W) * H), threshold(std::size_t(W) * H);
            auto mirrored = [&](int x, int y) {
                return std::size_t(mirror(y0 - border + y, height)) * width + mirror(x0 - border + x, width);
            };
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const float* g = &guide[4 * mirrored(x, y)];
                    guidePlane[std::size_t(y) * W + x] = clamp01(0.299f * g[1] + 0.587f * g[2] + 0.114f * g[3]);
                    threshold[std::size_t(y) * W + x] = 1.0f;  // vx_denoise sets every alpha to 1
                }
            for (int c = 1; c < 4; ++c) {
                std::vector<float> channel(std::size_t(W) * H);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) channel[std::size_t(y) * W + x] = clamp01(source[4 * mirrored(x, y) + c]);
                const std::vector<float> estimate = filterPlane(guidePlane, channel, threshold, W, H, sigma);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        out[4 * (std::size_t(y) * width + x) + c] =
                            clamp01(estimate[std::size_t(y - y0 + border) * W + (x - x0 + border)]);
            }
        }
    return out;
}

TEST(BlockMatchingReference, TheScalarReferenceAgreesWithVxDenoise) {
    const struct {
        int width, height;
        float amount;
    } cases[] = {
        {96, 64, 0.10f}, {96, 64, 0.40f},    // one small tile
        {600, 200, 0.10f}, {600, 200, 0.40f},  // two tiles of 300 x 200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " sigma " << 100 * c.amount);
        const std::size_t pixels = std::size_t(c.width) * c.height;
        // A smooth picture with noise of about sigma 20 on the 8-bit scale.
        std::vector<float> source = kt::randomFloats(4 * pixels, 31, -0.08f, 0.08f);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 1; ch < 4; ++ch)
                    source[4 * (std::size_t(y) * c.width + x) + ch] +=
                        0.5f + 0.3f * std::sin(0.05f * x * ch) * std::cos(0.04f * y);
        const std::vector<float> guide = source;
        const std::vector<float> expected = referenceDenoise(source, guide, c.width, c.height, c.amount);
        std::vector<float> result(source.size(), 0.0f);
        vx_denoise(source.data(), guide.data(), result.data(), c.width, c.height, c.amount);

        // Sums in other orders round differently (measured: median 6e-8,
        // largest 7e-7); a coefficient lying at the threshold within that
        // rounding could be kept by one and dropped by the other, which would
        // move a few pixels further, so the largest difference has room.
        std::vector<double> differences;
        for (std::size_t p = 0; p < pixels; ++p)
            for (int ch = 1; ch < 4; ++ch)
                differences.push_back(std::fabs(double(result[4 * p + ch]) - expected[4 * p + ch]));
        std::sort(differences.begin(), differences.end());
        const double median = differences[differences.size() / 2];
        const double p999 = differences[differences.size() * 999 / 1000];
        const double largest = differences.back();
        RecordProperty("largest", std::to_string(largest));
        EXPECT_LE(median, 2e-7);
        EXPECT_LE(p999, 2e-6);
        EXPECT_LE(largest, 1e-4);
        // And the filter did something.
        double change = 0;
        for (std::size_t p = 0; p < pixels; ++p)
            for (int ch = 1; ch < 4; ++ch)
                change = std::max(change, std::fabs(double(result[4 * p + ch]) - clamp01(source[4 * p + ch])));
        EXPECT_GT(change, 0.02);
    }
}

}  // namespace
