#pragma once
// Turns a decoded camera RAW image (camera colour space, linear, balanced
// with the camera's daylight multipliers) into a displayable working-space
// image for a colour temperature and tint: re-balance, camera matrix,
// highlight compression, clamp, and a fixed tone curve. Ordinary images get
// the temperature/tint re-tint instead.
//
// A filter is used from one queue at a time; each call blocks until its rows
// (run in parallel) are done.

#include "engine/CamData.h"

#include <array>
#include <cstdint>
#include <memory>

class VXImage;

// The channel multipliers for a temperature and tint: the daylight multiplier
// divided by the camera's response to that white, relative to the largest,
// times 65536 / rgbMax. `scale` (when not null) receives smallest / largest.
void GetWBFromTemp(float multipliers[3], float* scale, CamData camData, float temperature, float tint);

class VXEVWBFilter {
public:
    using ToneCurve = std::array<std::uint16_t, 65536>;

    VXEVWBFilter();

    // Stores a new image (by identity), fills the tone curve and marks the
    // scale as calculated; the same image again does nothing.
    void setHistogramImage(std::shared_ptr<VXImage> image);
    // Refills the tone curve when an image is stored.
    void calculateRAWScale();
    bool scaleCalculated() const { return scaleCalculated_; }
    const std::shared_ptr<VXImage>& histogramImage() const { return histogramImage_; }
    const ToneCurve& gammaCurve() const { return gammaCurve_; }

    // White balance and colour conversion, then the tone curve on the output
    // in place. Input and output may be the same image; exposure has no effect.
    void filterRawImage(const VXImage& input, VXImage& output, float temperature, float tint, float exposure);
    void filterRawImageOutputTemperatureTintExposureCalculateScale(const VXImage& input, VXImage& output,
                                                                   float temperature, float tint, float exposure,
                                                                   bool calculateScale);
    // Writes (0, R', G', B') for every pixel within the input's size.
    void processRawImage(const VXImage& input, VXImage& output, float temperature, float tint);
    // Encodes red, green and blue with the tone curve; alpha becomes 1.
    void applyRawGamma(const VXImage& input, VXImage& output);
    // The re-tint of ordinary images; at exactly 6500 K and tint 1 the output is left as it was.
    void filterNormalImage(const VXImage& input, VXImage& output, float temperature, float tint, float exposure);

private:
    ToneCurve gammaCurve_{};
    std::shared_ptr<VXImage> histogramImage_;
    bool scaleCalculated_ = false;
};
