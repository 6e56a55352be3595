#pragma once
// The stored form of a crop: the image size it applies to, the chosen aspect
// ratio, the crop rectangle in that image's pixels before rotation (the crop
// is that rectangle turned by rotation about its own centre, as YGRect holds
// it), the rotation in radians and the guides shown while cropping.
//
// A value type. Once a description has been handed to the layer stack it is
// treated as immutable: whoever wants to edit it takes a copy (copy
// construction, or copy() where a shared pointer is wanted), edits that and
// hands the copy back. Every archived field has a plain accessor; the
// archive keys are "imageSize", "aspectRatio", "cropRect", "rotation" and
// "guidesType".

#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"

#include <cfloat>
#include <cstdint>
#include <memory>

namespace vx {
class ClassRegistry;
class KeyedUnarchiver;
}  // namespace vx

inline constexpr vx::Size VXAspectRatioFreeform{0, 0};
// The image's own proportions.
inline constexpr vx::Size VXAspectRatioOriginal{FLT_MAX, FLT_MAX};

class VXCropDescription : public vx::Coding {
public:
    // Every field zero: a free ratio, the rule-of-thirds guides, empty sizes.
    VXCropDescription() = default;

    // The uncropped description of an image of this size.
    static VXCropDescription descriptionForImageSize(vx::Size size);

    // Ratios equal regardless of orientation (3 : 2 equals 2 : 3 and 6 : 4);
    // the free and the original ratio equal only themselves.
    static bool cropRatio(vx::Size r1, vx::Size r2);

    // 0 rule of thirds, 1 golden ratio; stored for the crop view only.
    std::int32_t guidesType() const { return guidesType_; }
    void setGuidesType(std::int32_t type) { guidesType_ = type; }
    double rotation() const { return rotation_; }
    void setRotation(double radians) { rotation_ = radians; }
    // (0, 0) free, VXAspectRatioOriginal, or a width : height such as (3, 2).
    vx::Size aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(vx::Size ratio) { aspectRatio_ = ratio; }
    vx::Size imageSize() const { return imageSize_; }
    void setImageSize(vx::Size size) { imageSize_ = size; }
    vx::Rect cropRect() const { return cropRect_; }
    void setCropRect(const vx::Rect& rect) { cropRect_ = rect; }

    // The crop keeps the whole image: same size, no rotation. The origin is
    // not compared.
    bool isIdentity() const;

    // Whether the crop rectangle can belong to an image of this size: its
    // centre lies in the image and neither side is longer than the image's
    // diagonal (a turned crop stays inside the image). Bounds what a crop of
    // that image allocates.
    bool cropRectFitsSize(vx::Size size) const;

    // Largest image, in pixels, a description may speak of (that of the image archive).
    static constexpr double kMaxImagePixels = 2147483648.0;

    std::shared_ptr<VXCropDescription> copy() const { return std::make_shared<VXCropDescription>(*this); }

    bool operator==(const VXCropDescription& other) const;

    // Registers "VXCropDescription" for decoding.
    static void registerArchiveClasses(vx::ClassRegistry& registry);
    static void registerArchiveClasses();
    std::string className() const override { return "VXCropDescription"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // A missing key reads as zero; numbers that are not finite, negative
    // sizes, an image above kMaxImagePixels and a rectangle that does not fit
    // "imageSize" are refused, as they would steer the crop's allocations.
    static vx::Result<std::shared_ptr<VXCropDescription>> initWithCoder(vx::KeyedUnarchiver& coder);

private:
    std::int32_t guidesType_ = 0;
    double rotation_ = 0;
    vx::Size aspectRatio_;
    vx::Size imageSize_;
    vx::Rect cropRect_;
};
