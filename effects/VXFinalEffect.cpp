/*
 * Works in two passes over the output: the first writes the blended colours there, and the second
 * reads them back and mixes them with the image below. Between the two, maskWeights() prepares one
 * byte per output pixel, using cropPlace() to find where a cropped or scaled-down input lies in
 * the photograph. Mode and opacity are read once per run, so a change made meanwhile cannot split
 * the picture.
 */
#include "effects/VXFinalEffect.h"

#include "effects/VXBlendModes.h"
#include "effects/VXColorMath.h"
#include "engine/VXCropDescription.h"
#include "engine/VXGroup.h"
#include "engine/VXMask.h"
#include "engine/VXPreprocessor.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

using vx::color::clamp01;

VXEffect::ParameterList VXFinalEffect::defaultParameters() {
    return {VXParameter::parameterWithName("Amount", 0, 100, 100, "VXFinalEffect_amount")};
}

// The mode is stored before the parent is told, so a render started by that message already reads
// the new one. Without a parent the value is only stored.
void VXFinalEffect::setBlendMode(std::int32_t blendMode) {
    blendMode_.store(blendMode, std::memory_order_relaxed);
    auto parent = this->parent();
    if (!parent) return;
    parent->childDidChangeState(shared_from_this(), nullptr);
}

// A parent that is missing or is not a VXGroup counts as switched on: Amount 40 then gives 0.4.
float VXFinalEffect::opacity() const {
    auto group = std::dynamic_pointer_cast<VXGroup>(parent());
    if (group && !group->enabled()) return 1.0f;
    return valueAt(kAmount) * 0.01f;
}

namespace {

// The input's offset and size, then the photograph's size, in whole pixels.
struct CropPlace {
    std::int64_t cx, cy, cw, ch, oW, oH;
};

// The input's rectangle in the photograph, truncated; the width and height
// no larger than the photograph's.
CropPlace cropPlace(const VXPreprocessor& preprocessor) {
    const vx::Rect rect = preprocessor.cropRect();
    const vx::Size original = preprocessor.originalSize();
    // Converting NaN or infinity to an integer is undefined, so they become 0. An original size of
    // 0 then makes maskWeights() return no weights.
    auto trunc = [](double v) { return std::isfinite(v) ? std::int64_t(v) : std::int64_t(0); };
    CropPlace p{trunc(rect.x()), trunc(rect.y()), trunc(rect.width()), trunc(rect.height()),
                trunc(original.width), trunc(original.height)};
    if (p.cw > p.oW) {
        std::printf("!!! cropWidth > originalWidth: %u > %u\n", unsigned(p.cw), unsigned(p.oW));
        p.cw = p.oW;
    }
    if (p.ch > p.oH) {
        std::printf("!!! cropHeight > originalHeight: %u > %u\n", unsigned(p.ch), unsigned(p.oH));
        p.ch = p.oH;
    }
    return p;
}

// Needs a size of at least 1, which maskWeights() checks before its first lookup.
std::int64_t clampIndex(std::int64_t v, std::int64_t size) { return std::clamp<std::int64_t>(v, 0, size - 1); }

}  // namespace

// Has two paths: without a crop description it reads the nearest mask byte using whole numbers,
// and with one it turns each position about the crop's centre and blends four neighbouring bytes.
std::vector<std::uint8_t> VXFinalEffect::maskWeights(const VXPreprocessor& preprocessor, const std::uint8_t* plane,
                                                     std::uint64_t maskWidth, std::uint64_t maskHeight,
                                                     std::uint64_t width, std::uint64_t height) {
    if (!plane || maskWidth == 0 || maskHeight == 0 || width == 0 || height == 0) return {};
    const CropPlace p = cropPlace(preprocessor);
    if (p.oW <= 0 || p.oH <= 0) return {};
    const std::int64_t W = std::int64_t(width), H = std::int64_t(height);
    const std::int64_t maskW = std::int64_t(maskWidth), maskH = std::int64_t(maskHeight);
    std::vector<std::uint8_t> weights(std::size_t(width) * std::size_t(height));

    const auto crop = preprocessor.cropDescription();
    if (!crop || crop->isIdentity()) {
        vx::parallelRows(std::size_t(height), [&](std::size_t row) {
            const std::int64_t a = std::int64_t(row);
            // The crop's y counts from the bottom while rows count from the top, hence the two
            // flips. With H 100, ch and oH 1000, cy 0 and maskH 500, row 0 gives 990, then 495,
            // and reads mask row 4; row 99 reads mask row 499.
            const std::int64_t my =
                clampIndex(maskH - 1 - ((((H - 1 - a) * p.ch) / H + p.cy) * maskH / p.oH), maskH);
            const std::uint8_t* maskRow = plane + std::size_t(my) * std::size_t(maskW);
            std::uint8_t* out = weights.data() + row * std::size_t(width);
            for (std::int64_t i = 0; i < W; ++i) {
                // Multiplying before dividing keeps the precision: column 50 of 100 with cw 1000,
                // cx 200, oW 2000 and maskW 1000 gives 700 in the photograph and 350 in the mask.
                const std::int64_t mx = clampIndex(((p.cw * i) / W + p.cx) * maskW / p.oW, maskW);
                out[i] = maskRow[mx];
            }
        });
        return weights;
    }

    const vx::Rect R = crop->cropRect();
    const double theta = crop->rotation();
    const double Hi = crop->imageSize().height;
    auto roundInt = [](double v) { return std::isfinite(v) ? std::int64_t(std::round(v)) : std::int64_t(0); };
    // Here the photograph corresponds to the crop rectangle R, so the place is rescaled to it: cx
    // 500 of oW 2000 with R 1000 wide gives 250.
    const std::int64_t cx2 = roundInt(double(p.cx) / double(p.oW) * R.width());
    const std::int64_t cy2 = roundInt(double(p.cy) / double(p.oH) * R.height());
    const std::int64_t cw2 = roundInt(double(p.cw) / double(p.oW) * R.width());
    const std::int64_t ch2 = roundInt(double(p.ch) / double(p.oH) * R.height());
    const float X0 = float(std::int64_t(double(cx2) + R.x()));
    // Changes from counting upwards to counting downwards: maskH 800, cy2 0, ch2 600 and R.y 100
    // give a top edge at 100.
    const float Y0 = float(std::int64_t(double(maskH - cy2 - ch2) - R.y()));
    // A one-pixel-wide input has no step to scale.
    const float sx = W > 1 ? float(cw2 - 1) / float(W - 1) : 0.f;
    // Dividing by H − 1 puts the last input row on the last crop row: ch2 1000 over 334 rows gives
    // a step of 3.
    const float sy = H > 1 ? float(ch2 - 1) / float(H - 1) : 0.f;
    const float mxc = float(R.x() + R.width() / 2);
    // The centre of the turn, measured from the top as well: 800 − 100 − 300 = 400 for a crop 600
    // high.
    const float myc = float(Hi - R.y() - R.height() / 2);
    const float c = float(std::cos(theta));
    // Flipping the y axis reverses the sense of a rotation, hence the negated angle.
    const float s = float(std::sin(-theta));
    // Stops one short of the edge so that x0 + 1 is still a column. A mask one column wide gives
    // 0, and x1 is then limited to 0 as well.
    const std::int64_t lastX = std::max<std::int64_t>(maskW - 2, 0);
    const std::int64_t lastY = std::max<std::int64_t>(maskH - 2, 0);

    vx::parallelRows(std::size_t(height), [&](std::size_t row) {
        std::uint8_t* out = weights.data() + row * std::size_t(width);
        const float dy = Y0 + float(row) * sy - myc;
        for (std::int64_t i = 0; i < W; ++i) {
            const float dx = X0 + float(i) * sx - mxc;
            const float u = mxc + dx * c - dy * s;
            const float v = myc + dy * c + dx * s;
            // Positions left of or above the mask (and NaN) read its first column or row.
            const std::int64_t x0 = u > 0.f ? std::min(std::int64_t(std::min(u, 1e9f)), lastX) : 0;
            // The 1e9 limit comes before the cast, because converting a float too large for the
            // integer type is undefined.
            const std::int64_t y0 = v > 0.f ? std::min(std::int64_t(std::min(v, 1e9f)), lastY) : 0;
            const std::int64_t x1 = std::min(x0 + 1, maskW - 1);
            const std::int64_t y1 = std::min(y0 + 1, maskH - 1);
            // Fractions in steps of 1/255: u = 10.5 gives fx 127. At or beyond the last column the
            // limit of 255 leaves nearly all the weight on x1.
            const float fu = (u - float(x0)) * 255.f, fv = (v - float(y0)) * 255.f;
            const std::int64_t fx = fu > 0.f ? std::min<std::int64_t>(std::int64_t(std::min(fu, 255.f)), 255) : 0;
            const std::int64_t fy = fv > 0.f ? std::min<std::int64_t>(std::int64_t(std::min(fv, 255.f)), 255) : 0;
            const std::int64_t d = (fx * fy) >> 8;
            // Whole-number bilinear weights: fx and fy of 127 give d = 63 and weights of 64, 64,
            // 64 and 63.
            const std::int64_t w00 = ((255 - fy) * (255 - fx)) >> 8, w10 = fx - d, w01 = fy - d, w11 = d;
            auto M = [&](std::int64_t x, std::int64_t y) {
                return std::int64_t(plane[std::size_t(y) * std::size_t(maskW) + std::size_t(x)]);
            };
            // The weights add up to 256 at most, so after the shift m is no more than 255 and fits
            // the byte.
            const std::int64_t m = (w00 * M(x0, y0) + w10 * M(x1, y0) + w01 * M(x0, y1) + w11 * M(x1, y1)) >> 8;
            out[i] = std::uint8_t(m & 0xff);
        }
    });
    return weights;
}

void VXFinalEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                 const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    const auto& below = preprocessor.blendImage();
    // Nothing to blend over: the layer shows as it is.
    if (!fits(input.get(), below.get())) {
        // Opacity, mask and the final clamp play no part on this path.
        copyPixels(*input, *output);
        return;
    }
    const std::uint64_t W = below->imageWidth(), H = below->imageHeight();
    const float op = opacity();
    const std::int32_t mode = blendMode();
    const float* T = input->data();
    const float* B = below->data();
    float* O = output->data();

    // Step 1: the blend. A mode outside the table (only a damaged archive
    // holds one) counts as Normal.
    if (mode >= 1 && mode < kVXBlendModeCount) {
        vx::parallelRows(std::size_t(H), [&](std::size_t row) {
            const std::size_t first = row * std::size_t(W) * 4;
            for (std::uint64_t x = 0; x < W; ++x) {
                const std::size_t k = first + std::size_t(x) * 4;
                // Read before the blend writes the pixel and put back afterwards, so the layer's
                // alpha survives even if input and output are the same image.
                const float alpha = T[k];
                ZR_BlendPixel(mode, B + k, T + k, O + k);
                O[k] = alpha;
            }
        });
    } else {
        // In Normal mode the layer itself is the blend result; step 2 still follows.
        copyPixels(*input, *output);
    }

    // Step 2: the mix towards the image below.
    std::vector<std::uint8_t> weights;
    if (auto mask = preprocessor.mask()) {
        const std::uint8_t* plane = thumbnail ? mask->data() : mask->nonGradientData();
        weights = maskWeights(preprocessor, plane, mask->width(), mask->height(), W, H);
    }
    if (weights.empty()) {
        vx::parallelRows(std::size_t(H), [&](std::size_t row) {
            const std::size_t first = row * std::size_t(W) * 4, end = first + std::size_t(W) * 4;
            // All four floats are mixed, alpha included: 0.2 below and 0.6 above at opacity 0.5
            // give 0.4.
            for (std::size_t k = first; k < end; ++k) O[k] = clamp01(B[k] + op * (O[k] - B[k]));
        });
        return;
    }
    // One table entry per mask byte saves two multiplications per pixel. The factor is 1/256, so
    // byte 128 at opacity 0.5 gives 0.25.
    for (int i = 0; i < 256; ++i) charToFloat_[i] = float(i) * 0.00390625f * op;
    vx::parallelRows(std::size_t(H), [&](std::size_t row) {
        const std::uint8_t* m = weights.data() + row * std::size_t(W);
        const std::size_t first = row * std::size_t(W) * 4;
        for (std::uint64_t x = 0; x < W; ++x) {
            const float f = charToFloat_[m[x]];
            const std::size_t k = first + std::size_t(x) * 4;
            for (int c = 0; c < 4; ++c) O[k + c] = clamp01(B[k + c] + f * (O[k + c] - B[k + c]));
        }
    });
}
