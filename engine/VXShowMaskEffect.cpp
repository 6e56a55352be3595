/*
 * Draws diagnostic overlays straight into float pixels of four lanes: alpha, red, green, blue. The
 * mask tint and the zone hatch first work out what all pixels share, such as the mapping to the
 * mask or the zone colours; the pixels are then visited with rows in parallel. A pixel's result
 * depends on no other image pixel, so the rows may run in any order. Without pixel data a call
 * changes nothing.
 */
#include "engine/VXShowMaskEffect.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXMask.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

const std::array<float, 256>& tintTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        // Strength grows linearly with the mask byte and stays below 0.8: 128 gives 0.4 and 255
        // about 0.797, so some of the picture shows through a full mask.
        for (int i = 0; i < 256; ++i) t[i] = float(i) / 256.0f * 0.8f;
        return t;
    }();
    return table;
}

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Round half to even whatever rounding mode the worker thread was left in.
inline float roundHalfEven(float v) {
    const float down = std::floor(v);
    const float diff = v - down;
    if (diff > 0.5f) return down + 1;
    if (diff < 0.5f) return down;
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(down, 2.0f) == 0 ? down : down + 1;
}

}  // namespace

void VXShowMaskEffect::showMask(const VXMask& mask, VXImage& image, vx::Size, vx::Rect cropRect,
                                const VXCropDescription* crop) {
    float* pixels = image.data();
    const std::size_t W = image.imageWidth(), H = image.imageHeight();
    const std::uint8_t* plane = mask.data();
    const std::int64_t mw = std::int64_t(mask.width()), mh = std::int64_t(mask.height());
    if (!pixels || W == 0 || H == 0 || !plane || mw < 1 || mh < 1) return;
    const auto& table = tintTable();

    const double px0 = std::trunc(cropRect.x()), py0 = std::trunc(cropRect.y());
    const double pw = std::trunc(cropRect.width()), ph = std::trunc(cropRect.height());
    double cx = 0, cy = 0, cw = 0, ch = 0, rotation = 0, ih = 0;
    if (crop) {
        const vx::Rect r = crop->cropRect();
        cx = r.x();
        cy = r.y();
        cw = r.width();
        ch = r.height();
        rotation = crop->rotation();
        ih = crop->imageSize().height;
    }
    const float ox = float(std::trunc(px0 + cx));
    // Turns the bottom-left origin into the mask's top-down rows: with mh 100, py0 10, ph 30 and
    // cy 5, image row 0 starts at mask row 55.
    const float oy = float(std::trunc((double(mh) - (py0 + ph)) - cy));
    const float xc = float(cx + cw / 2);
    // The crop's centre, about which positions are turned, counted from the top: ih 100, cy 5 and
    // ch 40 give 75. Without a crop the centre and the angle are 0, and the turn below leaves
    // positions as they are.
    const float yc = float((ih - cy) - ch / 2);
    const float s = float(std::sin(-rotation));
    const float c = float(std::cos(rotation));
    // A one-pixel image has a single sample; there is no step to divide out.
    const float sx = W > 1 ? float(pw - 1) / float(W - 1) : 0.0f;
    // Dividing by H - 1 lands the last image row on the rectangle's last row: ph 101 and H 51 step
    // by 2, so row 50 is 100 below the first.
    const float sy = H > 1 ? float(ph - 1) / float(H - 1) : 0.0f;
    // Bilinear taps stay inside the mask; a one-pixel mask reads its pixel twice.
    const std::int64_t limitX = std::max<std::int64_t>(mw - 2, 0), limitY = std::max<std::int64_t>(mh - 2, 0);
    const float maxX = float(mw - 1), maxY = float(mh - 1);

    vx::parallelRows(H, [&](std::size_t y) {
        float* row = pixels + y * W * 4;
        const float v = oy + float(y) * sy - yc;
        for (std::size_t x = 0; x < W; ++x) {
            const float u = ox + float(x) * sx - xc;
            // Positions off the mask (a turned crop's corners) read its edge.
            float mx = u * c - s * v + xc;
            float my = v * c + u * s + yc;
            // A NaN fails the first test and becomes 0. The clamp has to precede the integer
            // casts, which are only defined for values in range.
            mx = mx > 0.0f ? (mx < maxX ? mx : maxX) : 0.0f;
            my = my > 0.0f ? (my < maxY ? my : maxY) : 0.0f;
            // Stopping at the last but one column keeps a right neighbour: with mw 10 and mx 9, ix
            // is 8 and fx 255, so the weight falls on column 9.
            const std::int64_t ix = std::min<std::int64_t>(std::int64_t(mx), limitX);
            const std::int64_t iy = std::min<std::int64_t>(std::int64_t(my), limitY);
            const std::int64_t ix1 = std::min(ix + 1, mw - 1), iy1 = std::min(iy + 1, mh - 1);
            const int fx = std::min(int((mx - float(ix)) * 255.0f), 255);
            const int fy = std::min(int((my - float(iy)) * 255.0f), 255);
            const int w11 = (fx * fy) >> 8;
            const int w10 = fx - w11;
            const int w01 = fy - w11;
            // Fixed-point weights on a 0 to 255 scale, brought back by the shift by 8. Halfway
            // both ways, fx and fy of 127 give 63, 64, 64 and 64 for w11, w10, w01 and w00.
            const int w00 = ((255 - fx) * (255 - fy)) >> 8;
            const int m = (w00 * plane[iy * mw + ix] + w10 * plane[iy * mw + ix1] + w01 * plane[iy1 * mw + ix] +
                           w11 * plane[iy1 * mw + ix1]) >>
                          8;
            const float t = table[std::clamp(m, 0, 255)];
            float* p = row + x * 4;
            // Blends towards (0, 1, 0, 0), alpha included: at strength 0.4 a red of 0.5 becomes
            // 0.7 and an alpha of 1 becomes 0.6.
            p[0] = clamp01(p[0] + (0.0f - p[0]) * t);
            p[1] = clamp01(p[1] + (1.0f - p[1]) * t);
            p[2] = clamp01(p[2] + (0.0f - p[2]) * t);
            p[3] = clamp01(p[3] + (0.0f - p[3]) * t);
        }
    });
}

void VXShowMaskEffect::showClippedValuesShowHighlightsShadows(VXImage& image, bool showHighlights, bool shadows) {
    if (!showHighlights && !shadows) return;
    float* pixels = image.data();
    const std::size_t W = image.imageWidth(), H = image.imageHeight();
    if (!pixels) return;
    vx::parallelRows(H, [&](std::size_t y) {
        float* p = pixels + y * W * 4;
        for (std::size_t x = 0; x < W; ++x, p += 4) {
            const float b = 0.3333f * p[1] + 0.3334f * p[2] + 0.3333f * p[3];
            if (showHighlights && b > 0.99f) {
                p[0] = 1, p[1] = 1, p[2] = 0, p[3] = 0;
            } else if (shadows && b < 0.01f) {
                p[0] = 1, p[1] = 0, p[2] = 0, p[3] = 1;
            }
        }
    });
}

void VXShowMaskEffect::showClippedValuesClipLimit(VXImage& image, float clipLimit) {
    float* pixels = image.data();
    const std::size_t W = image.imageWidth(), H = image.imageHeight();
    if (!pixels) return;
    vx::parallelRows(H, [&](std::size_t y) {
        float* p = pixels + y * W * 4;
        // The test is strict, so a value equal to the limit becomes 0, as does a NaN.
        for (std::size_t i = 0; i < W * 4; ++i) p[i] = p[i] > clipLimit ? 1.0f : 0.0f;
    });
}

void VXShowMaskEffect::showIntensityLevels(VXImage& image, const std::vector<int>& levels,
                                           const std::vector<VXZoneColor>& colors) {
    float* pixels = image.data();
    const std::size_t W = image.imageWidth(), H = image.imageHeight();
    const std::size_t n = colors.size();
    // Without colours there are no zones to find a pixel in.
    if (!pixels || n == 0) return;
    // The line spacing follows the longer side: 1000 pixels give 8. A side of 100 gives 0.8, cut
    // to 0, and then no hatch is drawn; the check for 0 in the row block also guards the modulo.
    const std::int64_t period = std::int64_t(double(std::max(W, H)) * 0.008);

    std::vector<bool> visible(n, false);
    // Levels outside the colour list are ignored, and repeats do no harm.
    for (int level : levels)
        if (level >= 0 && std::size_t(level) < n) visible[std::size_t(level)] = true;
    std::vector<std::array<float, 4>> zoneColors(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float shown = visible[i] ? 1.0f : 0.0f;
        zoneColors[i] = {0.0f, colors[i].red * shown, colors[i].green * shown, colors[i].blue * shown};
    }
    const float top = float(n - 1);

    // The hatch lines are tested where they are needed instead of being kept
    // as two whole-image masks: rising lines where (x + y) is a multiple of
    // the period (odd zones), falling where (x − y) is (even zones).
    vx::parallelRows(H, [&](std::size_t y) {
        if (period == 0) return;
        float* p = pixels + y * W * 4;
        for (std::size_t x = 0; x < W; ++x, p += 4) {
            const float luma = 0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3];
            float zf = top * luma;
            zf = zf > 0.0f ? (zf < top ? zf : top) : 0.0f;  // a luma that is not a number is zone 0
            // With three colours top is 2, so a luma of 0.25 gives 0.5 and zone 0, while 0.75
            // gives 1.5 and zone 2.
            const std::size_t z = std::size_t(roundHalfEven(zf));
            if (!visible[z]) continue;
            // Signed arithmetic is needed because x - y is negative below the diagonal; multiples
            // still leave remainder 0, as for x 2, y 10 and period 8.
            const std::int64_t line = (z % 2 == 1) ? std::int64_t(x) + std::int64_t(y) : std::int64_t(x) - std::int64_t(y);
            if (line % period != 0) continue;
            p[0] = zoneColors[z][0];
            p[1] = zoneColors[z][1];
            p[2] = zoneColors[z][2];
            p[3] = zoneColors[z][3];
        }
    });
}
