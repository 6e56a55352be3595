#pragma once
// Fixtures of the display-layer tests: display profiles made with LittleCMS,
// float images with chosen bytes, and a log line counter.

#include "engine/VXImage.h"
#include "platform/Log.h"
#include "platform/Value.h"

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vx::test {

// A display unlike the working space and sRGB: narrow, shifted primaries,
// a 1.8 gamma and a warm white, so a missing or wrong conversion shows.
inline Bytes testDisplayProfile(double gamma = 1.8) {
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.60, 0.33, 1.0}, {0.31, 0.58, 1.0}, {0.16, 0.08, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// A float image whose bytes, as the display layer rounds them, are `argb`.
inline std::shared_ptr<VXImage> imageWithBytes(int width, int height, const std::vector<std::uint8_t>& argb) {
    auto image = std::make_shared<VXImage>(width, height);
    float* p = image->data();
    for (std::size_t i = 0; i < argb.size(); ++i) p[i] = float(argb[i]) / 255.0f;
    return image;
}

// Opaque pixels: random colours with a few greys and the corners of the cube.
inline std::vector<std::uint8_t> testPixels(int width, int height, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> argb(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = 255;
        for (int k = 1; k < 4; ++k) argb[i + k] = std::uint8_t(rng() & 0xff);
        if ((i / 4) % 7 == 0) argb[i + 1] = argb[i + 2] = argb[i + 3];
    }
    const std::uint8_t corners[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (std::size_t c = 0; c < 5 && c * 4 < argb.size(); ++c)
        for (int k = 0; k < 3; ++k) argb[c * 4 + 1 + k] = corners[c][k];
    return argb;
}

// Counts the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        setLogSink([](LogLevel, const char* line) { lines().push_back(line); });
    }
    ~LogCapture() { setLogSink(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
};

}  // namespace vx::test
