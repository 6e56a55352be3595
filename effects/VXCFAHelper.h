#pragma once
// The sensor colour planes of a camera RAW layer input, for the RAW effects
// that denoise before demosaicing.
//
// The input is already demosaiced full RGB. The helper samples every pixel's
// own sensor colour back out of it, following the camera's colour-filter
// pattern at the position of the input in the full photo, into four
// half-size planes (red site, green site right of it, green site below it,
// blue site diagonal to it) of channelWidth × channelHeight floats. The input
// is mirrored by two pixels on every side first (the edge pixel is not
// repeated), so the planes cover a border around the input and the demosaic
// back onto the input's grid has real neighbours at the edges. The effects
// rewrite the planes in place and then demosaic them onto an ARGB buffer of
// the input's size.
//
// One helper serves one effect call on one thread; its row loops run in
// parallel inside. Every operation that needs memory reports a failure as an
// error and leaves its destination as it was.

#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class VXImage;
class VXPreprocessor;

class VXCFAHelper {
public:
    // The helper with its four sensor planes filled from the image, the red
    // site's phase taken from the camera record's pattern and from the cut's
    // place in the photo (the preprocessor's cropRect and originalSize; zero
    // without a preprocessor). Fails for an image without pixels and when the
    // planes cannot be allocated.
    static vx::Result<std::unique_ptr<VXCFAHelper>> initWithImage(const VXImage* image,
                                                                  const VXPreprocessor* preprocessor);

    // The red site's column and row in the first 2 × 2 cell of a pattern, and
    // whether the pattern is one of the four Bayer orders. Four letters as the
    // camera record stores them (no terminator); anything else reads as
    // "RGGB" and unknown.
    struct PatternPhase {
        int xoff;
        int yoff;
        bool known;
    };
    static PatternPhase phaseForPattern(const char pattern[4]);

    ~VXCFAHelper();
    VXCFAHelper(const VXCFAHelper&) = delete;
    VXCFAHelper& operator=(const VXCFAHelper&) = delete;

    // Demosaics the current planes into the red, green and blue of `out`
    // (imageWidthOrg × imageHeightOrg ARGB floats); alpha is not written. On
    // failure `out` is untouched.
    vx::Status demosaicToImage(float* out) const;

    // (Re)builds the luma guide planes Y1 … Y4 from the current planes: the
    // BT.601 luma of their demosaic, taken at the same sites as R, G1, G2 and
    // B, border included, so each guide lines up with its colour plane.
    vx::Status makeLumaChannels();

    // The decorrelating transform of the four planes into C1 … C4, and its
    // inverse back into R, G1, G2 and B.
    vx::Status convertChannels();
    void convertChannelsInv();

    bool knownCFA() const { return knownCFA_; }

    // Planes of channelWidth × channelHeight floats, rows top-down. The luma
    // and decorrelated planes are null until they are first built.
    float* RChannel() { return planes_[0].get(); }
    float* G1Channel() { return planes_[1].get(); }
    float* G2Channel() { return planes_[2].get(); }
    float* BChannel() { return planes_[3].get(); }
    float* Y1Channel() { return luma_[0].get(); }
    float* Y2Channel() { return luma_[1].get(); }
    float* Y3Channel() { return luma_[2].get(); }
    float* Y4Channel() { return luma_[3].get(); }
    float* C1Channel() { return decorrelated_[0].get(); }
    float* C2Channel() { return decorrelated_[1].get(); }
    float* C3Channel() { return decorrelated_[2].get(); }
    float* C4Channel() { return decorrelated_[3].get(); }
    // The same planes by site: 0 red, 1 the green right of it, 2 the green below it, 3 blue.
    float* sensorChannel(int site) { return planes_[site].get(); }
    float* lumaChannel(int site) { return luma_[site].get(); }

    std::int32_t channelWidth() const { return channelWidth_; }
    std::int32_t channelHeight() const { return channelHeight_; }
    std::int32_t imageWidthOrg() const { return imageWidthOrg_; }
    std::int32_t imageHeightOrg() const { return imageHeightOrg_; }
    // The input's size with the two-pixel border on every side.
    std::int32_t imageWidth() const { return imageWidth_; }
    std::int32_t imageHeight() const { return imageHeight_; }
    // Column and row (0 or 1) of the red site in the bordered image's first cell.
    std::int32_t dx() const { return dx_; }
    std::int32_t dy() const { return dy_; }

private:
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    using Plane = std::unique_ptr<float[], Free>;

    VXCFAHelper() = default;
    std::size_t planeSize() const { return std::size_t(channelWidth_) * std::size_t(channelHeight_); }
    // Four planes of planeSize() floats, or an error with none kept.
    vx::Status allocatePlanes(Plane (&planes)[4]) const;
    // The planes put back together as an RGGB mosaic of 2·channelWidth ×
    // 2·channelHeight and demosaiced into three planes of that size.
    vx::Result<Plane> demosaicPlanes() const;

    Plane planes_[4];
    Plane luma_[4];
    Plane decorrelated_[4];
    std::int32_t channelWidth_ = 0;
    std::int32_t channelHeight_ = 0;
    std::int32_t imageWidthOrg_ = 0;
    std::int32_t imageHeightOrg_ = 0;
    std::int32_t imageWidth_ = 0;
    std::int32_t imageHeight_ = 0;
    std::int32_t dx_ = 0;
    std::int32_t dy_ = 0;
    bool knownCFA_ = false;
};
