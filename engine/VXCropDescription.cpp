/*
 * Holds the crop of an image: its size, the crop rectangle, rotation, aspect ratio and guide type.
 * A description starts as the full image or is read from an archive, where initWithCoder accepts
 * it only after its numbers pass the range checks and cropRectFitsSize. The encoder and decoder
 * share their key strings, so a key must change in both.
 */
#include "engine/VXCropDescription.h"

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>

VXCropDescription VXCropDescription::descriptionForImageSize(vx::Size size) {
    VXCropDescription description;
    description.imageSize_ = size;
    description.cropRect_ = vx::Rect(0, 0, size.width, size.height);
    return description;
}

// Tells whether two ratios are the same in either orientation. Freeform and original are markers,
// not proportions, so each matches only itself.
bool VXCropDescription::cropRatio(vx::Size r1, vx::Size r2) {
    auto isSpecial = [](vx::Size r) { return r == VXAspectRatioFreeform || r == VXAspectRatioOriginal; };
    if (isSpecial(r1) || isSpecial(r2)) return r1 == r2;

    auto normalised = [](vx::Size r) {
        const double larger = std::max(r.width, r.height);
        // Scales the longer side to 1, so 3:2 and 6:4 both become 1 by 0.667. An all-zero size is
        // kept as it is to avoid dividing by zero.
        return larger != 0 ? vx::Size{r.width / larger, r.height / larger} : r;
    };
    const vx::Size n1 = normalised(r1);
    const vx::Size n2 = normalised(r2);
    constexpr double kTolerance = 1e-5;
    // Catches a turned ratio: 3:2 and 2:3 become (1, 0.667) and (0.667, 1), and the crosswise
    // sides agree.
    if (n1.width == n2.height) return std::fabs(n1.height - n2.width) < kTolerance;
    return std::fabs(n1.width - n2.width) < kTolerance && std::fabs(n1.height - n2.height) < kTolerance;
}

// Position, aspect ratio and guides play no part; only the size and the rotation count.
bool VXCropDescription::isIdentity() const {
    return cropRect_.size.width == imageSize_.width && cropRect_.size.height == imageSize_.height &&
           rotation_ == 0;
}

// A loose test that does not use the rotation: the centre must lie in the image and no side may
// exceed its diagonal, the longest line a turned rectangle inside it could have. For 400 × 300 the
// limit is 500 + 1. The negated comparisons also reject NaN.
bool VXCropDescription::cropRectFitsSize(vx::Size size) const {
    const double W = size.width, H = size.height;
    if (!(W >= 0) || !(H >= 0) || !std::isfinite(W) || !std::isfinite(H)) return false;
    const double w = cropRect_.width(), h = cropRect_.height();
    const double cx = cropRect_.x() + w / 2, cy = cropRect_.y() + h / 2;
    if (!(w >= 0) || !(h >= 0) || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    // A pixel of slack for sides rounded by the crop view.
    const double diagonal = std::hypot(W, H) + 1;
    return cx >= 0 && cx <= W && cy >= 0 && cy <= H && w <= diagonal && h <= diagonal;
}

bool VXCropDescription::operator==(const VXCropDescription& other) const {
    return guidesType_ == other.guidesType_ && rotation_ == other.rotation_ && aspectRatio_ == other.aspectRatio_ &&
           imageSize_ == other.imageSize_ && cropRect_ == other.cropRect_;
}

void VXCropDescription::registerArchiveClasses(vx::ClassRegistry& registry) {
    registry.registerClass<VXCropDescription>("VXCropDescription");
}
void VXCropDescription::registerArchiveClasses() { registerArchiveClasses(vx::ClassRegistry::shared()); }

void VXCropDescription::encodeWithCoder(vx::KeyedArchiver& coder) const {
    coder.encodeSize(imageSize_, "imageSize");
    coder.encodeSize(aspectRatio_, "aspectRatio");
    coder.encodeRect(cropRect_, "cropRect");
    coder.encodeDouble(rotation_, "rotation");
    coder.encodeInt32(guidesType_, "guidesType");
}

vx::Result<std::shared_ptr<VXCropDescription>> VXCropDescription::initWithCoder(vx::KeyedUnarchiver& coder) {
    auto d = std::make_shared<VXCropDescription>();
    d->imageSize_ = coder.decodeSize("imageSize");
    d->aspectRatio_ = coder.decodeSize("aspectRatio");
    d->cropRect_ = coder.decodeRect("cropRect");
    d->rotation_ = coder.decodeDouble("rotation");
    d->guidesType_ = coder.decodeInt32("guidesType");
    // One check after all the reads, before any decoded number is used.
    if (coder.failed()) return *coder.error();
    const double numbers[] = {d->imageSize_.width,  d->imageSize_.height,  d->aspectRatio_.width,
                              d->aspectRatio_.height, d->cropRect_.x(),    d->cropRect_.y(),
                              d->cropRect_.width(), d->cropRect_.height(), d->rotation_};
    bool usable = std::all_of(std::begin(numbers), std::end(numbers), [](double v) { return std::isfinite(v); });
    // The signs are tested before the product, since two negative sides would multiply to a
    // positive pixel count. Zero sizes are allowed.
    usable = usable && d->imageSize_.width >= 0 && d->imageSize_.height >= 0 && d->cropRect_.width() >= 0 &&
             d->cropRect_.height() >= 0 && d->imageSize_.width * d->imageSize_.height <= kMaxImagePixels &&
             d->cropRectFitsSize(d->imageSize_);
    if (!usable)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData,
                         "The crop description holds a size or number that cannot be used.");
    return d;
}
