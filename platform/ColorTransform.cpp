/*
 * Converts interleaved pixels between two ICC colour spaces through LittleCMS. create() checks the
 * layouts against the spaces, opens both profiles, packs each layout into a LittleCMS format
 * number and wraps the transform in a shared_ptr; apply() then runs it over a row of pixels.
 * Copies of a ColorTransform share one handle, deleted with the last of them.
 */
#include "platform/ColorTransform.h"

#include <lcms2.h>

namespace vx {

namespace {

// Lives only for the length of create(): a finished LittleCMS transform no longer needs its
// profiles.
struct Profile {
    cmsHPROFILE h;
    explicit Profile(const ColorSpace& space)
        : h(cmsOpenProfileFromMem(space.iccProfile().data(), cmsUInt32Number(space.iccProfile().size()))) {}
    ~Profile() {
        if (h) cmsCloseProfile(h);
    }
};

cmsUInt32Number formatterFor(const ColorSpace& space, const PixelLayout& layout) {
    cmsUInt32Number bytes = 1;
    cmsUInt32Number isFloat = 0;
    switch (layout.sample) {
    case SampleType::UInt8: bytes = 1; break;
    case SampleType::UInt16: bytes = 2; break;
    case SampleType::Float32: bytes = 4; isFloat = 1; break;
    }
    // PT_ANY, kept for Other, tells LittleCMS not to check the colour space.
    cmsUInt32Number pixelType = PT_ANY;
    switch (space.model()) {
    case ColorSpace::Model::Gray: pixelType = PT_GRAY; break;
    case ColorSpace::Model::RGB: pixelType = PT_RGB; break;
    case ColorSpace::Model::CMYK: pixelType = PT_CMYK; break;
    case ColorSpace::Model::Lab: pixelType = PT_Lab; break;
    case ColorSpace::Model::Other: break;
    }
    // SWAPFIRST moves the extra channel ahead of the colours, as in ARGB. It is set only when
    // there are extra channels, since without them it would rotate the colour channels themselves.
    return FLOAT_SH(isFloat) | COLORSPACE_SH(pixelType) | EXTRA_SH(layout.extraChannels) |
           CHANNELS_SH(layout.colorChannels) | BYTES_SH(isFloat ? 4 : bytes) |
           (layout.extraFirst && layout.extraChannels ? SWAPFIRST_SH(1) | DOSWAP_SH(0) : 0);
}

}  // namespace

// Three colours and one extra in UInt16 make 2 · 4 = 8 bytes.
std::size_t PixelLayout::bytesPerPixel() const {
    std::size_t sampleBytes = sample == SampleType::UInt8 ? 1 : sample == SampleType::UInt16 ? 2 : 4;
    return sampleBytes * std::size_t(colorChannels + extraChannels);
}

Result<ColorTransform> ColorTransform::create(const ColorSpace& from, PixelLayout fromLayout, const ColorSpace& to,
                                              PixelLayout toLayout) {
    if (fromLayout.colorChannels != from.numberOfComponents() || toLayout.colorChannels != to.numberOfComponents())
        return Error(kVXErrorDomain, kErrorUnsupported, "The pixel layout does not match the colour space.");
    Profile in(from), out(to);
    if (!in.h || !out.h) return Error(kVXErrorDomain, kErrorCorruptData, "An ICC profile cannot be opened.");
    // No cache: the transform is shared by the threads of a row loop.
    cmsHTRANSFORM t = cmsCreateTransform(in.h, formatterFor(from, fromLayout), out.h, formatterFor(to, toLayout),
                                         INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!t) return Error(kVXErrorDomain, kErrorUnsupported, "The colour conversion cannot be made.");
    return ColorTransform(std::shared_ptr<void>(t, [](void* p) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(p)); }));
}

void ColorTransform::apply(const void* in, void* out, std::size_t pixels) const {
    // The count is in pixels, so each buffer must hold `pixels` times its own layout's
    // bytesPerPixel().
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_.get()), in, out, cmsUInt32Number(pixels));
}

}  // namespace vx
