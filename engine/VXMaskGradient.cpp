// The linear gradient of the mask and its thumbnail.

#include "engine/VXCropDescription.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "platform/Bitmap.h"
#include "platform/ColorSpace.h"
#include "platform/ImageRotation.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Round to nearest, ties to even, for 0 <= v < 2^22, independent of the
// thread's rounding mode being left as the default; vectorises.
inline float roundNearestEven(float v) {
    constexpr float kMagic = 12582912.0f;  // 1.5 × 2^23
    return (v + kMagic) - kMagic;
}

// Thumbnails are small; a size beyond this is a caller's mistake, not a picture.
constexpr double kMaxThumbnailPixels = double(1 << 26);

std::shared_ptr<vx::Bitmap> newGreyBitmap(std::size_t width, std::size_t height) {
    auto bitmap = std::make_shared<vx::Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerComponent = 8;
    bitmap->bitsPerPixel = 8;
    bitmap->bytesPerRow = width;
    bitmap->alphaInfo = vx::kAlphaNone;
    bitmap->colorModel = vx::Bitmap::ColorModel::Gray;
    bitmap->colorSpace = vx::ColorSpace::greySRGB();
    if (!bitmap->allocate()) return nullptr;
    std::memset(bitmap->data.get(), 0, bitmap->byteCount());
    return bitmap;
}

}  // namespace

void VXMask::generateGradientAtRelativePoint(vx::Point centre, double tilt, double length, double opacity) {
    const double W = double(width_), H = double(height_);
    const double L = length * H;
    const double angle = 6.283185307179586 - tilt;
    beginGrouping();
    runSynchronouslyOnImageProcessingQueue([&] {
        gradientMode_.store(true);
        const float cx = float(std::floor(centre.x * W));
        const float cy = float(std::floor(centre.y * H));
        const float sinA = float(std::sin(angle));
        const float cosA = float(std::cos(angle));
        const float lengthF = float(L);
        // A zero length is a hard edge; the clamps below turn the 0 × ∞ on the
        // centre line into 0 instead of letting it reach an integer.
        const float inverse = lengthF > 0 ? 1.0f / (2.0f * lengthF) : std::numeric_limits<float>::infinity();
        const float scale = float(opacity) * 255.0f;
        const std::size_t w = width_;
        vx::parallelRows(height_, [&](std::size_t r) {
            const float Y = float(H - double(r)) - cy;
            const float rise = cosA * Y;
            const std::uint8_t* blend = blend_.get() + r * w;
            std::uint8_t* preview = session_.get() + r * w;
            auto pixel = [&](std::size_t x) -> std::uint8_t {
                const float dx = float(x) - cx;
                float v = (rise - sinA * dx + lengthF) * inverse;
                v = v > 0.0f ? v : 0.0f;
                v = v < 1.0f ? v : 1.0f;
                float g = v * scale;
                g = g > 0.0f ? g : 0.0f;
                g = g < 255.0f ? g : 255.0f;
                const unsigned level = unsigned(int(roundNearestEven(g)));
                const unsigned b = blend[x];
                const unsigned value = level + b - ((level * b) >> 8);
                return std::uint8_t(value < 255 ? value : 255);
            };
            for (std::size_t x = 0; x < w; ++x) preview[x] = pixel(x);
        });
    });
    post(false);
}

void VXMask::applyGradient() {
    UndoStep step;
    runSynchronouslyOnImageProcessingQueue([&] {
        // Without a preview the session plane is empty and would wipe the mask.
        if (!gradientMode_.load()) return;
        setWholeChangeRect();
        std::memcpy(blend_.get(), session_.get(), width_ * height_);
        step = endGroupingOnQueue();
        gradientMode_.store(false);
        std::memset(session_.get(), 0, width_ * height_);
    });
    registerUndo(std::move(step));
}

void VXMask::discardGradient() {
    bool discarded = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        if (!gradientMode_.load()) return;
        discarded = true;
        gradientMode_.store(false);
        isGrouping_.store(false);
        std::memset(session_.get(), 0, width_ * height_);
        // The grouping emptied a first-layer mask; give it back its full plane.
        if (firstLayerMode_.load()) runNoUndoBlock([&] { fillOnQueue(); });
    });
    if (discarded) post(false);
}

std::shared_ptr<const vx::Bitmap> VXMask::snapshotScaledToSize(vx::Size target, double rotation,
                                                               const VXCropDescription* crop) const {
    const vx::Size reference = crop ? crop->cropRect().size : size_;
    if (reference.width == 0 && reference.height == 0) return nullptr;
    const double f = std::min(target.width / reference.width, target.height / reference.height);
    if (!(f > 0) || !std::isfinite(f)) return nullptr;
    const double W = double(width_), H = double(height_);
    const double mwD = std::round(W * f), mhD = std::round(H * f);

    double ox = 0, oy = 0, owD = mwD, ohD = mhD, angle = 0;
    if (crop) {
        const vx::Size image = crop->imageSize();
        const vx::Rect r = crop->cropRect();
        if (!(image.width > 0) || !(image.height > 0)) return nullptr;
        ox = std::round(r.x() / image.width * mwD);
        oy = std::round(r.y() / image.height * mhD);
        owD = std::round(r.width() / image.width * mwD);
        ohD = std::round(r.height() / image.height * mhD);
        angle = crop->rotation();
    }
    // A bitmap needs at least one pixel each way.
    if (!(mwD >= 1 && mhD >= 1 && owD >= 1 && ohD >= 1)) return nullptr;
    if (mwD * mhD > kMaxThumbnailPixels || owD * ohD > kMaxThumbnailPixels || !std::isfinite(ox) ||
        !std::isfinite(oy) || !std::isfinite(angle))
        return nullptr;
    const std::size_t mw = std::size_t(mwD), mh = std::size_t(mhD);
    const std::size_t ow = std::size_t(owD), oh = std::size_t(ohD);

    if (firstLayerMode() && !isGrouping()) {
        auto frame = newGreyBitmap(ow, oh);
        if (!frame) return nullptr;
        // Grey 107 inside a one-pixel black frame (the frame pixels stay 0).
        if (ow > 2)
            for (std::size_t y = 1; y + 1 < oh; ++y) std::memset(frame->data.get() + y * ow + 1, 107, ow - 2);
        return vx::imageRotated(frame, float(rotation));
    }

    // The whole mask at thumbnail scale, nearest neighbour. Strokes write the
    // planes on the image-processing queue, so the samples are taken there:
    // a copy of thumbnail size, the rest is drawn from it outside the queue.
    const std::size_t last = width_ * height_ - 1;
    std::vector<std::uint8_t> scaled(mw * mh);
    runSynchronouslyOnImageProcessingQueue([&] {
        const std::uint8_t* plane = data();
        for (std::size_t y = 0; y < mh; ++y) {
            const std::size_t rowStart = std::size_t(std::trunc(std::trunc(double(y) / f) * W));
            for (std::size_t x = 0; x < mw; ++x)
                scaled[y * mw + x] = plane[std::min(rowStart + std::size_t(double(x) / f), last)];
        }
    });

    // Draw it (y up, at (0, 0, mw, mh)) into ow × oh through: translate to the
    // centre, rotate by −angle, translate back, translate by (−ox, −oy). Each
    // destination pixel centre d is mapped back, p = R(angle)·(d − c) + c + o,
    // and sampled bilinearly; pixels that see no mask stay 0.
    auto out = newGreyBitmap(ow, oh);
    if (!out) return nullptr;
    const double c = std::cos(angle), s = std::sin(angle);
    const double centreX = owD / 2, centreY = ohD / 2;
    vx::parallelRows(oh, [&](std::size_t j) {
        std::uint8_t* row = out->data.get() + j * ow;
        const double dy = (ohD - double(j) - 0.5) - centreY;
        for (std::size_t i = 0; i < ow; ++i) {
            const double dx = double(i) + 0.5 - centreX;
            const double px = dx * c - dy * s + centreX + ox;
            const double py = dx * s + dy * c + centreY + oy;
            if (px < 0 || py < 0 || px > mwD || py > mhD) continue;
            // Sample indices, clamped to the edge inside the drawn rectangle.
            const double u = std::clamp(px - 0.5, 0.0, mwD - 1), v = std::clamp(mhD - py - 0.5, 0.0, mhD - 1);
            const std::size_t c0 = std::size_t(u), r0 = std::size_t(v);
            const std::size_t c1 = std::min(c0 + 1, mw - 1), r1 = std::min(r0 + 1, mh - 1);
            const double tx = u - double(c0), ty = v - double(r0);
            const double top = scaled[r0 * mw + c0] * (1 - tx) + scaled[r0 * mw + c1] * tx;
            const double bottom = scaled[r1 * mw + c0] * (1 - tx) + scaled[r1 * mw + c1] * tx;
            row[i] = std::uint8_t(std::lround(std::clamp(top * (1 - ty) + bottom * ty, 0.0, 255.0)));
        }
    });
    return vx::imageRotated(out, float(rotation));
}
