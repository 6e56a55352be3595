#pragma once
// The camera noise the factory presets are calibrated on, and the measures
// the calibration scores a result with.
//
// Noise model (signal-dependent, per colour site, in linear light):
//   a site of linear value x in 0..1 (1 = the sensor's white) collects
//   x × E electrons, E being the electrons that fill the range at that ISO:
//     E = electrons at ISO 100 × 100 / ISO
//   (raising the ISO amplifies a smaller exposure to the same output). Its
//   value then varies by shot noise (Poisson, variance x × E electrons²) and
//   read noise (Gaussian, σ = readNoise electrons), so in output units
//     σ²(x) = x / E + (readNoise / E)².
//
// A photograph at a given ISO may come from any camera, so every ISO band is
// calibrated over the spread of sensors below, from a full-frame sensor to a
// phone's (whose ISO scale is its own: a phone's photo is matched against the
// Apple ranges of the presets).
//
// Two kinds of file are made from a clean photograph:
//
// A camera's own JPEG (cameraFile), nearly clean: the camera's demosaic and
// compression have already smoothed most of the noise away:
//   1. linearise (sRGB curve) and cut into an RGGB colour-filter mosaic: each
//      site keeps one colour and gets the noise of its own value;
//   2. demosaic the noise bilinearly (the clean colours stay sharp): the
//      missing colours of a pixel are means of neighbouring sites' noise, so
//      the noise is correlated over a pixel or two and across the channels,
//      as a camera's demosaic leaves it;
//   3. clip to 0..1, encode with the sRGB curve, round to 8 bits;
//   4. compress as a JPEG of quality 90 with 4:2:0 chroma, as cameras write
//      their files (the round trip runs through a temporary file).
//
// A file developed from the camera's RAW data without noise reduction
// (developedFile), the kind people bring to this program: every pixel and
// channel gets noise of its own (no demosaic correlation), amplified as a
// development amplifies it: the white balance raises red and blue (the
// sensor's red and blue sites collect half and two thirds of green's light
// under daylight), and a mild colour matrix mixes the channels. Then the sRGB
// curve, 8 bits and a JPEG of quality 95 with full-resolution chroma (4:4:4).
// In flat mid-grey this leaves about 4 grey levels RMS for full frame at ISO
// 3200, 8 to 9 at 12800, 9 to 10 for APS-C at 6400 and 7 to 8 for a phone at
// ISO 800.
//
// Photographs without camera data get white Gaussian noise of a given σ in
// grey levels, rounded to 8 bits and compressed as a camera's JPEG.

#include <OpenImageIO/imageio.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace noise_model {

struct Sensor {
    const char* name;
    double electronsAtISO100;  // electrons that fill the range at ISO 100
    double readNoiseElectrons;
    bool apple;  // a phone whose photos carry Apple's ISO scale
};

inline const std::vector<Sensor>& sensors() {
    static const std::vector<Sensor> all = {
        {"full frame", 60000.0, 3.0, false},
        {"APS-C", 25000.0, 3.0, false},
        {"1-inch", 12000.0, 2.5, false},
        {"phone", 4000.0, 2.0, true},
    };
    return all;
}

// Electrons that fill the range at iso.
inline double electronsAtWhite(const Sensor& sensor, double iso) {
    return sensor.electronsAtISO100 * 100.0 / std::max(iso, 1.0);
}

// Standard deviation of the noise at linear value x (0..1).
inline double sigmaAt(const Sensor& sensor, double iso, double x) {
    const double e = electronsAtWhite(sensor, iso);
    return std::sqrt(std::max(x, 0.0) / e + (sensor.readNoiseElectrons / e) * (sensor.readNoiseElectrons / e));
}

inline constexpr int kOpenEnd = std::numeric_limits<int>::max();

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

// An RGB image, three floats a pixel, 0..1 (sRGB-encoded unless said otherwise).
struct RGBImage {
    int width = 0, height = 0;
    std::vector<float> rgb;
};

inline RGBImage crop(const RGBImage& image, int x0, int y0, int w, int h) {
    RGBImage out{w, h, std::vector<float>(std::size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(std::size_t(y) * w + x) * 3 + c] = image.rgb[(std::size_t(y0 + y) * image.width + x0 + x) * 3 + c];
    return out;
}

inline void roundTo8Bits(RGBImage& image) {
    for (float& v : image.rgb) v = float(std::round(std::clamp(double(v), 0.0, 1.0) * 255.0) / 255.0);
}

// Writes the image as an 8-bit JPEG of the given quality with 4:2:0 chroma,
// with its ISO speed (and maker) in the camera data when iso > 0.
inline bool writeJpeg(const RGBImage& image, const std::string& path, int quality = 90, double iso = 0,
                      const std::string& make = {}, const char* subsampling = "4:2:0") {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) return false;
    OIIO::ImageSpec spec(image.width, image.height, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Compression", "jpeg:" + std::to_string(quality));
    spec.attribute("jpeg:subsampling", subsampling);
    if (iso > 0) spec.attribute("Exif:ISOSpeedRatings", int(iso));
    if (!make.empty()) spec.attribute("Make", make);
    return out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, image.rgb.data()) && out->close();
}

inline std::optional<RGBImage> readRGB(const std::string& path) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return std::nullopt;
    const auto& spec = in->spec();
    std::vector<float> all(std::size_t(spec.width) * spec.height * spec.nchannels);
    const bool read = in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data());
    in->close();
    if (!read) return std::nullopt;
    RGBImage image{spec.width, spec.height, std::vector<float>(std::size_t(spec.width) * spec.height * 3)};
    for (std::size_t p = 0, n = std::size_t(spec.width) * spec.height; p < n; ++p)
        for (int c = 0; c < 3; ++c) image.rgb[3 * p + c] = all[p * spec.nchannels + std::min(c, spec.nchannels - 1)];
    return image;
}

// The image written as an 8-bit JPEG and read back; the input when the codec
// fails (the caller's figures then show no compression).
inline RGBImage jpegRoundTrip(const RGBImage& image, int quality = 90, const char* subsampling = "4:2:0") {
    static std::atomic<int> counter{0};
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quenara-noise-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".jpg"))
                                 .string();
    std::optional<RGBImage> back;
    if (writeJpeg(image, path, quality, 0, {}, subsampling)) back = readRGB(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return back ? *back : image;
}

// A camera's file of the clean photograph (sRGB) taken by sensor at iso.
inline RGBImage cameraFile(const RGBImage& clean, const Sensor& sensor, double iso, std::uint64_t seed,
                           bool compress = true) {
    Random random(seed);
    const int w = clean.width, h = clean.height;
    // The mosaic's noise: site (x, y) carries red on even rows and columns,
    // blue on odd ones, green elsewhere.
    auto siteColour = [](int x, int y) { return (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2); };
    std::vector<float> siteNoise(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = siteColour(x, y);
            const double value = srgbToLinear(clean.rgb[(std::size_t(y) * w + x) * 3 + c]);
            siteNoise[std::size_t(y) * w + x] = float(sigmaAt(sensor, iso, value) * random.gaussian());
        }
    RGBImage out{w, h, std::vector<float>(clean.rgb.size())};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Bilinear demosaic of the noise: the mean of the nearest sites of colour c.
                double sum = 0;
                int count = 0;
                const int reach = siteColour(x, y) == c ? 0 : 1;
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h || siteColour(sx, sy) != c) continue;
                        sum += siteNoise[std::size_t(sy) * w + sx];
                        ++count;
                    }
                const std::size_t k = (std::size_t(y) * w + x) * 3 + c;
                const double noise = count ? sum / count : 0.0;
                out.rgb[k] = float(linearToSrgb(srgbToLinear(clean.rgb[k]) + noise));
            }
    roundTo8Bits(out);
    return compress ? jpegRoundTrip(out) : out;
}

// The development's white-balance gains (red, green, blue) and colour matrix
// (applied to the noise; its rows sum to 1, so clean greys stay grey).
inline constexpr double kWhiteBalance[3] = {2.0, 1.0, 1.5};
inline constexpr double kColourMatrix[3][3] = {
    {1.105, -0.083, -0.022}, {-0.030, 1.075, -0.045}, {0.003, -0.068, 1.065}};

// A file developed from the RAW data of sensor at iso without noise
// reduction: independent shot and read noise per pixel and channel in linear
// light, raised by the white balance and mixed by the colour matrix, written
// as a JPEG of quality 95 with 4:4:4 chroma.
inline RGBImage developedFile(const RGBImage& clean, const Sensor& sensor, double iso, std::uint64_t seed,
                              bool compress = true) {
    Random random(seed);
    RGBImage out{clean.width, clean.height, std::vector<float>(clean.rgb.size())};
    for (std::size_t p = 0, n = std::size_t(clean.width) * clean.height; p < n; ++p) {
        double linear[3], noise[3];
        for (int c = 0; c < 3; ++c) {
            linear[c] = srgbToLinear(clean.rgb[3 * p + c]);
            // The site collected linear / gain of the range; the gain scales its noise back up.
            noise[c] = kWhiteBalance[c] * sigmaAt(sensor, iso, linear[c] / kWhiteBalance[c]) * random.gaussian();
        }
        for (int c = 0; c < 3; ++c) {
            const double mixed =
                kColourMatrix[c][0] * noise[0] + kColourMatrix[c][1] * noise[1] + kColourMatrix[c][2] * noise[2];
            out.rgb[3 * p + c] = float(linearToSrgb(linear[c] + mixed));
        }
    }
    roundTo8Bits(out);
    return compress ? jpegRoundTrip(out, 95, "4:4:4") : out;
}

// RMS of the noise a file carries, in grey levels (0..255) over every channel.
inline double noiseRMS(const std::vector<float>& noisy, const std::vector<float>& clean) {
    double squared = 0;
    for (std::size_t k = 0; k < noisy.size(); ++k) {
        const double d = (double(noisy[k]) - double(clean[k])) * 255.0;
        squared += d * d;
    }
    return std::sqrt(squared / double(std::max<std::size_t>(noisy.size(), 1)));
}

// A file without camera data: white Gaussian noise of sigma grey levels.
inline RGBImage gaussianFile(const RGBImage& clean, double sigma, std::uint64_t seed, bool compress = true) {
    Random random(seed);
    RGBImage out = clean;
    for (float& v : out.rgb) v = float(v + sigma / 255.0 * random.gaussian());
    roundTo8Bits(out);
    return compress ? jpegRoundTrip(out) : out;
}

// DNG counts: 14 bits with a black level of 512; a camera RAW case's sites
// get the same shot and read noise, in counts (gain = counts per electron).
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

inline std::vector<float> lumaOf(const std::vector<float>& rgb) {
    std::vector<float> luma(rgb.size() / 3);
    for (std::size_t p = 0; p < luma.size(); ++p) {
        const float r = std::clamp(rgb[3 * p], 0.0f, 1.0f), g = std::clamp(rgb[3 * p + 1], 0.0f, 1.0f),
                    b = std::clamp(rgb[3 * p + 2], 0.0f, 1.0f);
        luma[p] = 0.299f * r + 0.587f * g + 0.114f * b;
    }
    return luma;
}

// Mean SSIM of the lumas of two RGB images over 8 × 8 windows at a stride of 2.
inline double ssim(const std::vector<float>& result, const std::vector<float>& reference, int width, int height) {
    const std::vector<float> a = lumaOf(result), b = lumaOf(reference);
    constexpr double c1 = 0.01 * 0.01, c2 = 0.03 * 0.03;
    constexpr int n = 8;
    double total = 0;
    int windows = 0;
    for (int y = 0; y + n <= height; y += 2)
        for (int x = 0; x + n <= width; x += 2) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double u = a[std::size_t(y + j) * width + x + i], v = b[std::size_t(y + j) * width + x + i];
                    sa += u;
                    sb += v;
                    saa += u * u;
                    sbb += v * v;
                    sab += u * v;
                }
            const double m = n * n, ma = sa / m, mb = sb / m;
            const double va = saa / m - ma * ma, vb = sbb / m - mb * mb, cov = sab / m - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? total / windows : 1.0;
}

}  // namespace noise_model
