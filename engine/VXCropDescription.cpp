#include "engine/VXCropDescription.h"

#include <algorithm>
#include <cmath>

VXCropDescription VXCropDescription::descriptionForImageSize(vx::Size size) {
    VXCropDescription description;
    description.imageSize_ = size;
    description.cropRect_ = vx::Rect(0, 0, size.width, size.height);
    return description;
}

bool VXCropDescription::cropRatio(vx::Size r1, vx::Size r2) {
    auto isSpecial = [](vx::Size r) { return r == VXAspectRatioFreeform || r == VXAspectRatioOriginal; };
    if (isSpecial(r1) || isSpecial(r2)) return r1 == r2;

    auto normalised = [](vx::Size r) {
        const double larger = std::max(r.width, r.height);
        return larger != 0 ? vx::Size{r.width / larger, r.height / larger} : r;
    };
    const vx::Size n1 = normalised(r1);
    const vx::Size n2 = normalised(r2);
    constexpr double kTolerance = 1e-5;
    if (n1.width == n2.height) return std::fabs(n1.height - n2.width) < kTolerance;
    return std::fabs(n1.width - n2.width) < kTolerance && std::fabs(n1.height - n2.height) < kTolerance;
}

bool VXCropDescription::isIdentity() const {
    return cropRect_.size.width == imageSize_.width && cropRect_.size.height == imageSize_.height &&
           rotation_ == 0;
}
