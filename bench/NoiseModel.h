#pragma once
// The sensor noise the factory presets are calibrated on, and the measures
// the calibration scores a result with.
//
// Noise model (signal-dependent, per colour site, in linear light):
//   a pixel of linear value x in 0..1 (1 = the sensor's white) collects
//   x × E electrons, E being the electrons that fill the range at that ISO:
//     E = fullWell × baseISO / ISO
//   (raising the ISO amplifies a smaller exposure to the same output). Its
//   value then varies by shot noise (Poisson, variance x × E electrons²) and
//   read noise (Gaussian, σ = readNoise electrons), so in output units
//     σ²(x) = x / E + (readNoise / E)².
//
// Two sensors stand for the photographs the presets meet:
//   - a large sensor (full-frame class, about 6 µm pixels): full well 60000
//     electrons at base ISO 100, read noise 3 electrons;
//   - a phone sensor (about 1.4 µm pixels): full well 6000 electrons at base
//     ISO 50, read noise 2 electrons. Phones merge several frames before they
//     write a file; this is the noise of the merged result, not of one frame.
//
// Each factory preset serves an ISO band for other cameras and one for Apple's
// phones; it is calibrated on both: the large sensor at the band's typical ISO
// (its geometric middle, 200 for the open-ended lowest band, four times the
// start for the open-ended highest) and the phone sensor at the phone band's.
//
// Standard photographs: the clean photo is linearised (sRGB curve), every
// channel of every pixel gets independent noise of σ(x) (Gaussian with the
// shot-plus-read variance, which the Poisson law approaches for the counts
// concerned), the result is clipped to 0..1 and encoded with the sRGB curve
// again, as a camera's file would be. The noise is white: an in-camera
// demosaicing would correlate it over a pixel or two, which makes it coarser
// but no stronger.
//
// Camera RAW photographs: a synthetic DNG of the linearised photo (14-bit,
// black 512, white 16383) whose sites get Poisson shot noise and Gaussian read
// noise in counts (gain = counts per electron = 15871 / E), so the colour
// planes the camera's white balance scales up (red and blue) are noisier, as
// on a real sensor.
//
// Detail guard: a setting may raise PSNR by flattening fine texture. The
// calibration refuses settings whose detail retention falls below a floor.
// Retention is measured on the luma of the clean image's edge region (the 10%
// of pixels with the strongest clean gradient, central differences):
//   retention = Σ ∇result · ∇clean / Σ |∇clean|²   over that region.
// Noise is independent of the image, so it adds nothing to the projection on
// average (a noisy image scores about 1); smoothing scales edge gradients
// down, so the ratio falls by about the fraction of edge contrast lost.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace noise_model {

struct Sensor {
    const char* name;
    double fullWellElectrons;
    double baseISO;
    double readNoiseElectrons;
};

inline constexpr Sensor kLargeSensor{"large", 60000.0, 100.0, 3.0};
inline constexpr Sensor kPhoneSensor{"phone", 6000.0, 50.0, 2.0};

// Electrons that fill the range at iso.
inline double electronsAtWhite(const Sensor& sensor, double iso) {
    return sensor.fullWellElectrons * sensor.baseISO / std::max(iso, 1.0);
}

// Standard deviation of the noise at linear value x (0..1).
inline double sigmaAt(const Sensor& sensor, double iso, double x) {
    const double e = electronsAtWhite(sensor, iso);
    return std::sqrt(std::max(x, 0.0) / e + (sensor.readNoiseElectrons / e) * (sensor.readNoiseElectrons / e));
}

// An ISO band of a factory preset: the range for other cameras, the range for
// Apple's phones, and the ISO each is calibrated at.
struct Band {
    const char* presetName;
    int minISO, maxISO;
    int phoneMinISO, phoneMaxISO;
    double typicalISO;
    double phoneTypicalISO;
};

inline constexpr int kOpenEnd = std::numeric_limits<int>::max();

inline const std::vector<Band>& bands() {
    static const std::vector<Band> all = {
        {"Low ISO", 0, 400, 0, 100, 200, 50},
        {"Medium ISO", 401, 1600, 101, 400, 800, 200},
        {"High ISO", 1601, 6400, 401, 1000, 3200, 630},
        {"Extreme ISO", 6401, kOpenEnd, 1001, kOpenEnd, 25600, 4000},
    };
    return all;
}

inline double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
inline double linearToSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A small, fully specified generator (splitmix64 and Box-Muller), so the same
// seed gives the same noise on every standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return (double(next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    double gaussian() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 6.283185307179586 * uniform();
        spare_ = r * std::sin(a);
        hasSpare_ = true;
        return r * std::cos(a);
    }

private:
    std::uint64_t state_;
    double spare_ = 0;
    bool hasSpare_ = false;
};

// sRGB-encoded RGB (three floats a pixel, 0..1) with the sensor's noise at iso.
inline std::vector<float> addSensorNoise(const std::vector<float>& srgb, const Sensor& sensor, double iso,
                                         std::uint64_t seed) {
    Random random(seed);
    std::vector<float> noisy(srgb.size());
    for (std::size_t k = 0; k < srgb.size(); ++k) {
        const double x = srgbToLinear(srgb[k]);
        noisy[k] = float(linearToSrgb(x + sigmaAt(sensor, iso, x) * random.gaussian()));
    }
    return noisy;
}

// DNG counts: 14 bits with a black level of 512.
inline constexpr std::uint16_t kDngBlack = 512;
inline constexpr std::uint16_t kDngWhite = 16383;

inline double dngGain(const Sensor& sensor, double iso) {
    return double(kDngWhite - kDngBlack) / electronsAtWhite(sensor, iso);
}

// PSNR in dB of two RGB images (three floats a pixel, 0..1; results clipped).
inline double psnr(const std::vector<float>& result, const std::vector<float>& reference) {
    double squared = 0;
    for (std::size_t k = 0; k < result.size(); ++k) {
        const double d = std::clamp(double(result[k]), 0.0, 1.0) - std::clamp(double(reference[k]), 0.0, 1.0);
        squared += d * d;
    }
    const double mse = squared / double(std::max<std::size_t>(result.size(), 1));
    return mse > 0 ? 10.0 * std::log10(1.0 / mse) : 99.0;
}

// The edge region of a clean image and its gradients, computed once per image.
class DetailProbe {
public:
    static constexpr double kEdgeFraction = 0.10;

    DetailProbe(const std::vector<float>& cleanRgb, int width, int height) : width_(width), height_(height) {
        const std::vector<float> luma = lumaOf(cleanRgb);
        std::vector<float> magnitude;
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x) {
                const auto [gx, gy] = gradient(luma, x, y);
                magnitude.push_back(gx * gx + gy * gy);
            }
        if (magnitude.empty()) return;
        std::vector<float> sorted = magnitude;
        const std::size_t cut = std::size_t(double(sorted.size()) * (1.0 - kEdgeFraction));
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(cut), sorted.end());
        const float threshold = sorted[cut];
        std::size_t k = 0;
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x, ++k)
                if (magnitude[k] >= threshold && magnitude[k] > 0) {
                    const auto [gx, gy] = gradient(luma, x, y);
                    sites_.push_back({x, y, gx, gy});
                    energy_ += double(gx) * gx + double(gy) * gy;
                }
    }

    // Σ ∇result · ∇clean / Σ |∇clean|² over the edge region; 1 without edges.
    double retention(const std::vector<float>& resultRgb) const {
        if (energy_ <= 0) return 1.0;
        const std::vector<float> luma = lumaOf(resultRgb);
        double projection = 0;
        for (const auto& s : sites_) {
            const auto [gx, gy] = gradient(luma, s.x, s.y);
            projection += double(gx) * s.gx + double(gy) * s.gy;
        }
        return projection / energy_;
    }

private:
    struct Site {
        int x, y;
        float gx, gy;
    };
    std::vector<float> lumaOf(const std::vector<float>& rgb) const {
        std::vector<float> luma(std::size_t(width_) * height_);
        for (std::size_t p = 0; p < luma.size(); ++p) {
            const float r = std::clamp(rgb[3 * p], 0.0f, 1.0f), g = std::clamp(rgb[3 * p + 1], 0.0f, 1.0f),
                        b = std::clamp(rgb[3 * p + 2], 0.0f, 1.0f);
            luma[p] = 0.299f * r + 0.587f * g + 0.114f * b;
        }
        return luma;
    }
    std::pair<float, float> gradient(const std::vector<float>& luma, int x, int y) const {
        const std::size_t i = std::size_t(y) * width_ + x;
        return {0.5f * (luma[i + 1] - luma[i - 1]), 0.5f * (luma[i + width_] - luma[i - width_])};
    }

    int width_, height_;
    std::vector<Site> sites_;
    double energy_ = 0;
};

}  // namespace noise_model
