/*
 * Refines a planar red, green, blue demosaic by swapping wavelet detail between colour planes
 * while keeping the measured samples. The analysis splits a plane into one low band and three
 * detail bands of full size, and the synthesis rebuilds the plane from them. The refinement first
 * improves green from red and blue detail, then repeatedly gives red and blue the detail of that
 * green. Work happens in scratch planes that are copied over the image only at the end, so a
 * failed allocation leaves the image as it was.
 */
#include "effects/GunturkDemosaic.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "effects/Demosaic.h"
#include "effects/SampledConvolution.h"
#include "platform/Parallel.h"

namespace {

// The low-pass taps sum to 1 and the high-pass taps to 0, so a flat plane of value v gives a low
// band of v and detail bands of 0. The synthesis pair undoes the analysis pair: H0·G0 + H1·G1 is 1
// at every frequency. Changing one tap breaks that, and the inverse would no longer return the
// plane.
float kH0[] = {0.25f, 0.5f, 0.25f};
float kH1[] = {0.25f, -0.5f, 0.25f};
float kG0[] = {-0.125f, 0.25f, 0.75f, 0.25f, -0.125f};
float kG1[] = {0.125f, 0.25f, -0.75f, 0.25f, 0.125f};

// Scratch blocks freed together.
struct Scratch {
    // Six slots, exactly what GunturkDemosaic takes; take does not check the limit, so a seventh
    // block needs a larger array.
    float* blocks[6] = {};
    int count = 0;
    float* take(std::size_t floats) {
        float* b = static_cast<float*>(MallocWithErrorMessage(sizeof(float) * floats));
        // A failed allocation is not recorded, so the destructor frees only real blocks and
        // callers can return early after testing their pointers.
        if (b) blocks[count++] = b;
        return b;
    }
    ~Scratch() {
        for (int i = 0; i < count; ++i) std::free(blocks[i]);
    }
};

enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

// Red and blue sites are those where x + y has the parity of redX + redY; the column then tells
// them apart. With redX 1 and redY 0, pixel (1, 0) is red, (0, 1) blue and (0, 0) green. redX must
// already be 0 or 1, since it is compared with x & 1.
Colour colourAt(int x, int y, int redX, int redY) {
    if (((x + y + redX + redY) & 1) != 0) return kGreen;
    return (x & 1) == redX ? kRed : kBlue;
}

}  // namespace

int WaveletTransform(float* bands, const float* plane, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    const filter h0 = MakeFilter(kH0, -1, 3), h1 = MakeFilter(kH1, -1, 3);
    // The chain stops at the first failure, so earlier bands may already be written when 0 is
    // returned. bands must not overlap plane, because each later band reads the plane again.
    return SepConv2(bands, plane, width, height, h0, h0) && SepConv2(bands + n, plane, width, height, h1, h0) &&
           SepConv2(bands + 2 * n, plane, width, height, h0, h1) &&
           SepConv2(bands + 3 * n, plane, width, height, h1, h1);
}

int InverseWaveletTransform(float* plane, const float* bands, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    Scratch scratch;
    float* sum = scratch.take(n);
    float* part = scratch.take(n);
    if (!sum || !part) return 0;
    const filter g0 = MakeFilter(kG0, -2, 5), g1 = MakeFilter(kG1, -2, 5);
    // Indexed by band in the order WaveletTransform writes them: band 1 is high-pass along rows,
    // so it takes g1 in x, and band 2 takes g1 in y.
    const filter fx[4] = {g0, g1, g0, g1}, fy[4] = {g0, g0, g1, g1};
    for (int b = 0; b < 4; ++b) {
        // Band 0 initialises sum directly, which is why the scratch memory needs no clearing; the
        // other three are added to it.
        if (!SepConv2(b == 0 ? sum : part, bands + std::size_t(b) * n, width, height, fx[b], fy[b])) return 0;
        if (b > 0)
            vx::parallelRows(std::size_t(height), [&](std::size_t y) {
                for (std::size_t i = y * std::size_t(width); i < (y + 1) * std::size_t(width); ++i) sum[i] += part[i];
            });
    }
    std::memcpy(plane, sum, sizeof(float) * n);
    return 1;
}

int GunturkDemosaic(float* image, int width, int height, int redX, int redY, int iterations) {
    if (width <= 0 || height <= 0) return 0;
    // Only the parity of the red site matters, and colourAt relies on values of 0 or 1.
    redX &= 1;
    redY &= 1;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    Scratch scratch;
    float* work = scratch.take(3 * n);       // the image being refined
    float* measured = scratch.take(n);       // the mosaic
    float* greenBands = scratch.take(4 * n);
    float* otherBands = scratch.take(4 * n);
    float* rebuilt = scratch.take(n);
    float* bandsOfC = scratch.take(4 * n);
    if (!work || !measured || !greenBands || !otherBands || !rebuilt || !bandsOfC) return 0;
    std::memcpy(work, image, sizeof(float) * 3 * n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // Keeps the one sample per pixel that belongs to the site's own colour, taken before
            // any plane is altered.
            measured[i] = image[std::size_t(colourAt(x, y, redX, redY)) * n + i];
        }
    float* green = work + n;
    // Green at red and blue sites from the details of red and of blue.
    if (!WaveletTransform(greenBands, green, width, height)) return 0;
    for (const Colour c : {kRed, kBlue}) {
        if (!WaveletTransform(bandsOfC, work + std::size_t(c) * n, width, height)) return 0;
        // Green's own low band joined to the details of red or blue. greenBands was computed
        // before the loop, so the green written at red sites does not influence the blue pass.
        std::memcpy(otherBands, greenBands, sizeof(float) * n);
        std::memcpy(otherBands + n, bandsOfC + n, sizeof(float) * 3 * n);
        if (!InverseWaveletTransform(rebuilt, otherBands, width, height)) return 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (colourAt(x, y, redX, redY) == c) {
                    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                    green[i] = rebuilt[i];
                }
    }
    // Green has changed at red and blue sites, so its bands are computed anew. Green stays fixed
    // from here on, and one transform serves all iterations.
    if (!WaveletTransform(greenBands, green, width, height)) return 0;
    // Red and blue take green's details, then their own samples back.
    for (int k = 0; k < iterations; ++k)
        for (const Colour c : {kRed, kBlue}) {
            float* plane = work + std::size_t(c) * n;
            if (!WaveletTransform(bandsOfC, plane, width, height)) return 0;
            std::memcpy(bandsOfC + n, greenBands + n, sizeof(float) * 3 * n);
            if (!InverseWaveletTransform(plane, bandsOfC, width, height)) return 0;
            // The inverse has altered the whole plane, including the measured sites; putting those
            // samples back holds the result to the mosaic before the next round.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (colourAt(x, y, redX, redY) == c) {
                        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                        plane[i] = measured[i];
                    }
        }
    std::memcpy(image, work, sizeof(float) * 3 * n);
    return 1;
}
