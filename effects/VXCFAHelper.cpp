/*
 * Splits an RGB image into four half-size sensor planes and puts edited planes back together.
 * initWithImage is the way to get an instance: it fixes the sizes and the red phase, then samples
 * the image into planes_. demosaicPlanes is shared by demosaicToImage and makeLumaChannels, so
 * both work from whatever planes_ holds when they are called. convertChannels and
 * convertChannelsInv carry the data to decorrelated_ and back, in that order. The planes share one
 * layout, so an index addresses the same cell in each.
 */
#include "effects/VXCFAHelper.h"

#include "effects/Demosaic.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"
#include "platform/Parallel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Planes are indexed with 32-bit sizes and the demosaic takes int sizes.
constexpr std::uint64_t kMaxSide = std::uint64_t(std::numeric_limits<std::int32_t>::max()) / 2 - 4;

vx::Error outOfMemory(const char* what) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge,
                     std::string("Not enough memory for the colour planes (") + what + ").");
}

// The integer part of a coordinate; values no photo has are held at a bound
// instead of overflowing.
std::int64_t integerPart(double v) {
    // NaN and infinities count as 0. The bound leaves room for the subtraction of two such results
    // in initWithImage: at most 8e18, below the 64-bit limit of about 9.22e18.
    if (!std::isfinite(v)) return 0;
    constexpr double kBound = 4.0e18;
    return std::int64_t(std::trunc(v < -kBound ? -kBound : v > kBound ? kBound : v));
}

// Masking the low bit gives 0 or 1 for negative values too, where the remainder operator could
// give -1: parity(-3) is 1.
std::int32_t parity(std::int64_t v) { return std::int32_t(v & 1); }

// Position p of the bordered image (border 2) in an image of n samples: a
// mirror that does not repeat the edge sample, held inside for tiny images.
inline std::size_t mirrored(std::int64_t p, std::int64_t n) {
    // With n = 5, positions 0, 1 and 2 read samples 2, 1 and 0, and positions 7 and 8 past the far
    // edge read 3 and 2. With n = 1 the reflection lands below zero and the clamp brings it back
    // to 0.
    std::int64_t r = p < 2 ? 2 - p : p - 2;
    if (r >= n) r = 2 * n - r - 2;
    if (r < 0) r = 0;
    if (r > n - 1) r = n - 1;
    return std::size_t(r);
}

float* allocateFloats(std::size_t count) {
    // Checked by division, because the byte count itself could wrap around and yield a block that
    // is too small.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
        ErrorMessage("Memory allocation of %zu floats failed.\n", count);
        return nullptr;
    }
    return static_cast<float*>(MallocWithErrorMessage(count * sizeof(float)));
}

inline float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

}  // namespace

VXCFAHelper::PatternPhase VXCFAHelper::phaseForPattern(const char pattern[4]) {
    static constexpr struct {
        char letters[4];
        PatternPhase phase;
    } kPatterns[] = {
        {{'R', 'G', 'G', 'B'}, {0, 0, true}},
        {{'B', 'G', 'G', 'R'}, {1, 1, true}},
        {{'G', 'R', 'B', 'G'}, {1, 0, true}},
        {{'G', 'B', 'R', 'G'}, {0, 1, true}},
    };
    for (const auto& p : kPatterns)
        if (std::memcmp(pattern, p.letters, 4) == 0) return p.phase;
    return {0, 0, false};
}

VXCFAHelper::~VXCFAHelper() = default;

vx::Result<std::unique_ptr<VXCFAHelper>> VXCFAHelper::initWithImage(const VXImage* image,
                                                                    const VXPreprocessor* preprocessor) {
    if (!image || !image->data() || image->imageWidth() == 0 || image->imageHeight() == 0)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "The image has no pixels to take colour planes from.");
    if (image->imageWidth() > kMaxSide || image->imageHeight() > kMaxSide)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "The image is too large for colour planes.");

    std::unique_ptr<VXCFAHelper> h(new VXCFAHelper);
    h->imageWidthOrg_ = std::int32_t(image->imageWidth());
    h->imageHeightOrg_ = std::int32_t(image->imageHeight());
    h->imageWidth_ = h->imageWidthOrg_ + 4;
    h->imageHeight_ = h->imageHeightOrg_ + 4;

    const CamData cam = image->camData();
    const PatternPhase phase = phaseForPattern(cam.CFAPattern);
    h->knownCFA_ = phase.known;

    const vx::Rect crop = preprocessor ? preprocessor->cropRect() : vx::Rect();
    const vx::Size original = preprocessor ? preprocessor->originalSize() : vx::Size();
    // The cut's top row counted from the top of the photo: the rectangle's y runs upwards.
    const std::int64_t topRow = integerPart(original.height) - integerPart(crop.y()) - h->imageHeightOrg_;
    // The two-pixel border is even, so it does not change the phase. A crop at x = 101 with GRBG
    // (xoff 1) gives 102, so dx_ is 0; a top row of 7 with yoff 0 gives dy_ = 1.
    h->dx_ = parity(integerPart(crop.x()) + phase.xoff);
    h->dy_ = parity(topRow + phase.yoff);
    // Counts whole 2 × 2 cells; a leftover column or row lies in the border. A width of 4 becomes
    // 8, and with dx_ = 1 that makes 3 cells over bordered columns 1 to 6, while the image itself
    // lies at 2 to 5.
    h->channelWidth_ = (h->imageWidth_ - h->dx_) / 2;
    h->channelHeight_ = (h->imageHeight_ - h->dy_) / 2;

    if (vx::Status s = h->allocatePlanes(h->planes_); !s.ok()) return s.error();

    const float* in = image->data();
    const std::int64_t w = h->imageWidthOrg_, ht = h->imageHeightOrg_;
    const std::size_t cw = std::size_t(h->channelWidth_);
    float* r = h->planes_[0].get();
    float* g1 = h->planes_[1].get();
    float* g2 = h->planes_[2].get();
    float* b = h->planes_[3].get();
    const std::int64_t dx = h->dx_, dy = h->dy_;
    vx::parallelRows(std::size_t(h->channelHeight_), [&](std::size_t a) {
        const std::int64_t y = dy + 2 * std::int64_t(a);
        const float* row0 = in + mirrored(y, ht) * std::size_t(w) * 4;
        const float* row1 = in + mirrored(y + 1, ht) * std::size_t(w) * 4;
        const std::size_t o = a * cw;
        for (std::size_t i = 0; i < cw; ++i) {
            const std::int64_t x = dx + 2 * std::int64_t(i);
            const std::size_t c0 = mirrored(x, w) * 4, c1 = mirrored(x + 1, w) * 4;
            r[o + i] = row0[c0 + 1];
            g1[o + i] = row0[c1 + 2];
            g2[o + i] = row1[c0 + 2];
            b[o + i] = row1[c1 + 3];
        }
    });
    return h;
}

vx::Status VXCFAHelper::allocatePlanes(Plane (&planes)[4]) const {
    // Filled in a local array first: if the third allocation fails, the first two are released on
    // return and the caller's planes are still intact.
    Plane made[4];
    for (Plane& p : made) {
        p.reset(allocateFloats(planeSize()));
        if (!p) return outOfMemory("planes");
    }
    for (int k = 0; k < 4; ++k) planes[k] = std::move(made[k]);
    return {};
}

vx::Result<VXCFAHelper::Plane> VXCFAHelper::demosaicPlanes() const {
    const std::size_t cw = std::size_t(channelWidth_), ch = std::size_t(channelHeight_);
    // Twice the cell count never exceeds the bordered side, so the side limit in initWithImage
    // also keeps both values within int for the demosaic call.
    const std::size_t w2 = 2 * cw, h2 = 2 * ch;
    Plane mosaic(allocateFloats(w2 * h2));
    if (!mosaic) return outOfMemory("mosaic");
    Plane planar(allocateFloats(3 * w2 * h2));
    if (!planar) return outOfMemory("demosaiced planes");

    float* m = mosaic.get();
    // The mosaic starts at a red site whatever dx_ and dy_ are, because the planes were sampled
    // from that site on; demosaicToImage makes up for the offset.
    vx::parallelRows(ch, [&](std::size_t a) {
        float* top = m + 2 * a * w2;
        float* bottom = top + w2;
        const std::size_t o = a * cw;
        for (std::size_t i = 0; i < cw; ++i) {
            top[2 * i] = planes_[0][o + i];
            top[2 * i + 1] = planes_[1][o + i];
            bottom[2 * i] = planes_[2][o + i];
            bottom[2 * i + 1] = planes_[3][o + i];
        }
    });
    if (!HamiltonAdamsDemosaic(planar.get(), m, int(w2), int(h2), 0, 0)) return outOfMemory("demosaic");
    return planar;
}

vx::Status VXCFAHelper::demosaicToImage(float* out) const {
    auto planar = demosaicPlanes();
    if (!planar.ok()) return planar.error();
    const std::size_t w2 = 2 * std::size_t(channelWidth_);
    const std::size_t n = w2 * 2 * std::size_t(channelHeight_);
    const float* red = planar->get();
    const float* green = red + n;
    const float* blue = green + n;
    const std::size_t width = std::size_t(imageWidthOrg_);
    // Image column 0 is bordered column 2, while the demosaiced grid begins at bordered column
    // dx_. With dx_ = 1 the copy starts at grid column 1, with dx_ = 0 at column 2; rows work
    // alike.
    const std::size_t shiftX = std::size_t(2 - dx_), shiftY = std::size_t(2 - dy_);
    vx::parallelRows(std::size_t(imageHeightOrg_), [&](std::size_t row) {
        float* dst = out + row * width * 4;
        const std::size_t src = (row + shiftY) * w2 + shiftX;
        for (std::size_t col = 0; col < width; ++col) {
            dst[4 * col + 1] = red[src + col];
            dst[4 * col + 2] = green[src + col];
            dst[4 * col + 3] = blue[src + col];
        }
    });
    return {};
}

// The guides are a snapshot: later changes to planes_ do not reach them until this runs again.
// Building into a local array keeps the old guides when memory runs out.
vx::Status VXCFAHelper::makeLumaChannels() {
    auto planar = demosaicPlanes();
    if (!planar.ok()) return planar.error();
    Plane made[4];
    if (vx::Status s = allocatePlanes(made); !s.ok()) return s;

    const std::size_t cw = std::size_t(channelWidth_);
    const std::size_t w2 = 2 * cw;
    const std::size_t n = w2 * 2 * std::size_t(channelHeight_);
    const float* red = planar->get();
    vx::parallelRows(std::size_t(channelHeight_), [&](std::size_t a) {
        for (int site = 0; site < 4; ++site) {
            // Within a cell, site / 2 picks the row and site % 2 the column: site 2 reads row 2a +
            // 1, column 2i, where demosaicPlanes put planes_[2].
            const std::size_t row = 2 * a + std::size_t(site / 2);
            float* y = made[site].get() + a * cw;
            for (std::size_t i = 0; i < cw; ++i) {
                const std::size_t p = row * w2 + 2 * i + std::size_t(site % 2);
                y[i] = luma(red[p], red[n + p], red[2 * n + p]);
            }
        }
    });
    for (int k = 0; k < 4; ++k) luma_[k] = std::move(made[k]);
    return {};
}

vx::Status VXCFAHelper::convertChannels() {
    // allocatePlanes sets four planes or none, so testing the first is enough; later calls reuse
    // the buffers.
    if (!decorrelated_[0]) {
        if (vx::Status s = allocatePlanes(decorrelated_); !s.ok()) return s;
    }
    const std::size_t cw = std::size_t(channelWidth_);
    vx::parallelRows(std::size_t(channelHeight_), [&](std::size_t a) {
        const std::size_t o = a * cw;
        for (std::size_t i = o; i < o + cw; ++i) {
            const float r = planes_[0][i], g1 = planes_[1][i], g2 = planes_[2][i], b = planes_[3][i];
            // Four inputs of 1 give 0.9925, 0.508, 0.494 and 0.5. The last plane holds only the
            // difference of the two greens, so 0.5 there means they agree. The factor and the
            // offsets must match what convertChannelsInv removes.
            decorrelated_[0][i] = 0.5f * (0.541f * r + 0.436f * g1 + 0.436f * g2 + 0.572f * b);
            decorrelated_[1][i] = -0.794f * r + 0.107f * g1 + 0.107f * g2 + 0.588f * b + 0.5f;
            decorrelated_[2][i] = -0.276f * r + 0.546f * g1 + 0.546f * g2 - 0.572f * b + 0.25f;
            decorrelated_[3][i] = 0.707f * g1 - 0.707f * g2 + 0.5f;
        }
    });
    return {};
}

void VXCFAHelper::convertChannelsInv() {
    // There is nothing to invert before the first convertChannels. After it, planes_ is
    // overwritten here, so edits made to planes_ in between are lost.
    if (!decorrelated_[0]) return;
    const std::size_t cw = std::size_t(channelWidth_);
    vx::parallelRows(std::size_t(channelHeight_), [&](std::size_t a) {
        const std::size_t o = a * cw;
        for (std::size_t i = o; i < o + cw; ++i) {
            // Scale and offsets come off before the matrix is applied. The values 0.9925, 0.508,
            // 0.494 and 0.5 become 1.985, 0.008, 0.244 and 0, and red returns as 1.0737 - 0.0064 -
            // 0.0674, about 1.
            const float c1 = 2.0f * decorrelated_[0][i];
            const float c2 = decorrelated_[1][i] - 0.5f;
            const float c3 = decorrelated_[2][i] - 0.25f;
            const float c4 = decorrelated_[3][i] - 0.5f;
            planes_[0][i] = 0.5409304f * c1 - 0.7948755f * c2 - 0.2761794f * c3;
            planes_[1][i] = 0.43617794f * c1 + 0.10725153f * c2 + 0.5464295f * c3 + 0.7072136f * c4;
            planes_[2][i] = 0.43617794f * c1 + 0.10725153f * c2 + 0.5464295f * c3 - 0.7072136f * c4;
            planes_[3][i] = 0.57169497f * c1 + 0.58829427f * c2 - 0.5718067f * c3;
        }
    });
}
