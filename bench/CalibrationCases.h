#pragma once
// The cases the factory presets are calibrated on, shared by the calibration
// (bench/calibrate_presets) and the test that checks the shipped presets:
// crops of the test photographs and, for each preset's band, the noisy files
// of every sensor of the spread (NoiseModel.h) at the band's ISO, of both
// kinds, or files without camera data; and the guard on visible harm.

#include "NoiseModel.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calibration {

using noise_model::kOpenEnd;
using noise_model::RGBImage;

struct CropSpec {
    const char* file;  // below the test-data folder
    const char* name;
    bool texture;
    int x, y, w, h;
};

// Crops of several sizes where each photograph has detail: the astronaut's
// face and badge, the cup's rim and saucer, the studio backdrop behind the
// shuttle model (large flat areas where grain shows first, with a few sharp
// edges), and the three textures.
inline const std::vector<CropSpec>& crops() {
    static const std::vector<CropSpec> all = {
        {"astronaut.png", "face", false, 160, 40, 176, 176},
        {"coffee.png", "cup", false, 150, 90, 224, 144},
        {"astronaut.png", "backdrop", false, 300, 8, 192, 160},
        {"calibration/brick.png", "brick", true, 100, 100, 128, 128},
        {"calibration/grass.png", "grass", true, 200, 160, 144, 112},
        {"calibration/gravel.png", "gravel", true, 60, 260, 112, 112},
    };
    return all;
}

struct Photo {
    std::string name;
    bool texture;
    RGBImage image;
};

inline std::optional<Photo> readCrop(const std::filesystem::path& folder, const CropSpec& spec) {
    auto image = noise_model::readRGB((folder / spec.file).string());
    if (!image || spec.x + spec.w > image->width || spec.y + spec.h > image->height) return std::nullopt;
    return Photo{spec.name, spec.texture, noise_model::crop(*image, spec.x, spec.y, spec.w, spec.h)};
}

// The guard every preset keeps on its band's cases (bench/calibrate_presets
// searches under it, ShippedPresetsQualityTest checks it): a preset may only
// do harm where nobody can see it.
//   - No photograph comes out below its untouched input's PSNR.
//   - A texture may lose at most kBarelyVisibleLoss dB, and only where its
//     input noise is barely visible (RMS below kVisibleNoiseRMS grey levels in
//     flat mid-grey, flatGreyNoiseRMS):
//     there a setting that cleans the band's noisy files may soften a blade
//     of grass a little. Where the noise is visible, textures must not lose.
inline constexpr double kVisibleNoiseRMS = 4.0;
inline constexpr double kBarelyVisibleLoss = 1.0;

// The lowest PSNR the guard lets a case come out at.
inline double guardFloor(bool texture, double untouchedPSNR, double inputNoiseRMS) {
    return texture && inputNoiseRMS < kVisibleNoiseRMS ? untouchedPSNR - kBarelyVisibleLoss : untouchedPSNR;
}

enum class Noise { Camera, NoCameraData };

// An ISO band of a default preset: the ranges it is proposed for (none when
// maxISO < 0) and the noise it is calibrated on. Camera bands are one stop
// wide, calibrated at their top speed on the dedicated cameras (full frame,
// APS-C, 1-inch). A phone's ISO scale is its own: its Apple range is chosen
// afterwards, for each phone speed a stop apart (phoneISOs), as the preset
// that serves the phone's files at that speed best under the same guard. The
// phone ranges below are the starting point before that choice (the band's
// ISO / 8: a phone's sensor collects about an eighth of an APS-C sensor's
// light); the calibration writes the chosen ones.
struct Band {
    const char* presetName;
    const char* description;
    int minISO, maxISO, phoneMinISO, phoneMaxISO;
    Noise noise;
    double iso, phoneISO;         // camera noise: the ISO each sensor is taken at
    std::vector<double> sigmas;   // no camera data: Gaussian σ in grey levels
};

inline const std::vector<Band>& bands() {
    static const std::vector<Band> all = {
        {"ISO 400", "Photographs taken at ISO 1 to 400 (Apple phones: ISO 1 to 50).", 1, 400, 1, 50, Noise::Camera, 400,
         50, {}},
        {"ISO 800", "Photographs taken at ISO 401 to 800 (Apple phones: ISO 51 to 100).", 401, 800, 51, 100,
         Noise::Camera, 800, 100, {}},
        {"ISO 1600", "Photographs taken at ISO 801 to 1600 (Apple phones: ISO 101 to 200).", 801, 1600, 101, 200,
         Noise::Camera, 1600, 200, {}},
        {"ISO 3200", "Photographs taken at ISO 1601 to 3200 (Apple phones: ISO 201 to 400).", 1601, 3200, 201, 400,
         Noise::Camera, 3200, 400, {}},
        {"ISO 6400", "Photographs taken at ISO 3201 to 6400 (Apple phones: ISO 401 to 800).", 3201, 6400, 401, 800,
         Noise::Camera, 6400, 800, {}},
        {"ISO 12800", "Photographs taken at ISO 6401 to 12800 (Apple phones: ISO 801 to 1600).", 6401, 12800, 801,
         1600, Noise::Camera, 12800, 1600, {}},
        {"ISO 25600", "Photographs taken at ISO 12801 to 25600 (Apple phones: ISO 1601 to 3200).", 12801, 25600,
         1601, 3200, Noise::Camera, 25600, 3200, {}},
        {"ISO 51200", "Photographs taken at ISO 25601 and above (Apple phones: ISO 3201 and above).", 25601, kOpenEnd,
         3201, kOpenEnd, Noise::Camera, 51200, 6400, {}},
        {"Unknown ISO",
         "Photographs without an ISO speed in their camera data: noise reduction for clean to clearly grainy "
         "pictures.",
         0, 0, 0, 0, Noise::NoCameraData, 0, 0, {4, 8, 12}},
    };
    return all;
}

// The phone speeds the Apple ranges are chosen at, one a stop: a speed s
// stands for the phone photographs taken above s / 2 up to s (the first from
// the lowest speed, the last to the open end).
inline const std::vector<double>& phoneISOs() {
    static const std::vector<double> all = {50, 100, 200, 400, 800, 1600, 3200, 6400};
    return all;
}

// The phone's cases at one speed, made like a band's.
inline Band phoneBand(double iso) {
    static std::vector<std::string> names;  // the bands hold their names by pointer
    static const bool filled = [] {
        for (double s : phoneISOs()) names.push_back("phone ISO " + std::to_string(int(s)));
        return true;
    }();
    (void)filled;
    const char* name = "phone";
    for (std::size_t i = 0; i < phoneISOs().size(); ++i)
        if (phoneISOs()[i] == iso) name = names[i].c_str();
    return Band{name, "", 0, -1, 0, -1, Noise::Camera, iso, iso, {}};
}

// Which sensors of the spread a band's files come from.
enum class Sensors { All, Dedicated, Phone };

inline bool takes(Sensors which, const noise_model::Sensor& sensor) {
    return which == Sensors::All || (which == Sensors::Phone) == sensor.apple;
}

// The sensors a band is calibrated on: the dedicated cameras for a band the
// ISO speed proposes, every sensor for "Maximum" (which no speed proposes).
inline Sensors sensorsOf(const Band& band) {
    return band.maxISO < 0 ? Sensors::All : Sensors::Dedicated;
}

// The cases "Maximum" is calibrated on: a stop beyond the highest band, so it
// cleans more than any preset the ISO speed proposes.
inline const Band& maximumBand() {
    static const Band band{"Maximum", "", 0, -1, 0, -1, Noise::Camera, 102400, 12800, {}};
    return band;
}

inline const Band* bandNamed(const std::string& name) {
    for (const Band& b : bands())
        if (name == b.presetName) return &b;
    return name == maximumBand().presetName ? &maximumBand() : nullptr;
}

// The band each named look of the "Presets" group is made from.
inline const Band& bandOfLook(const std::string& look) {
    if (look == "Natural") return *bandNamed("ISO 1600");
    if (look == "Landscape") return *bandNamed("ISO 3200");
    if (look == "Portrait") return *bandNamed("ISO 6400");
    if (look == "Night") return *bandNamed("ISO 12800");
    return maximumBand();
}

// What a look's description promises, measured on the face crop of a file
// its band's noise: the grain (the luma's mean absolute difference from its
// 3 x 3 box mean), the structure (the same from the 17 x 17 box mean, the
// local contrast of hair, badge and folds) or the colour speckle (the same
// for the chroma, Cb and Cr). A look must differ from its band's preset by
// kLookMargin at least, in the direction its description gives.
enum class LookMeasure { Grain, Structure, ColourSpeckle };

struct LookPromise {
    const char* look;
    const char* beside;  // the band preset the ISO speed would propose instead
    LookMeasure measure;
    bool more;  // whether the look has more of it than that preset
};

inline const std::vector<LookPromise>& lookPromises() {
    static const std::vector<LookPromise> all = {
        {"Natural", "ISO 1600", LookMeasure::Grain, true},
        {"Portrait", "ISO 6400", LookMeasure::Grain, false},
        {"Landscape", "ISO 3200", LookMeasure::Structure, true},
        {"Night", "ISO 12800", LookMeasure::ColourSpeckle, false},
        {"Maximum", "ISO 51200", LookMeasure::Grain, false},
    };
    return all;
}

inline const LookPromise* lookPromise(const std::string& look) {
    for (const LookPromise& p : lookPromises())
        if (look == p.look) return &p;
    return nullptr;
}

inline constexpr double kLookMargin = 0.02;

// The guard a look keeps on its band's cases (bench/calibrate_presets scales
// its noise-reduction changes back until it holds, with its character in;
// ShippedPresetsQualityTest checks it): the band's own, or the photographs'
// alone (none below its untouched input) for a look whose description asks
// for what a measure against the clean crop counts as harm to texture:
// "Portrait" softer fine detail, "Landscape" added local contrast in foliage
// and rock, "Night" the colour noise gone at the cost of the colour in grass.
enum class LookGuard { Band, Photographs };

inline LookGuard lookGuard(const std::string& look) {
    return look == "Portrait" || look == "Landscape" || look == "Night" ? LookGuard::Photographs : LookGuard::Band;
}

// The mean absolute difference of a plane from its own box mean of radius r
// (clamped at the borders), in grey levels.
inline double localContrast(const std::vector<double>& plane, int w, int h, int r) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double mean = 0;
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                    mean += plane[std::size_t(yy) * w + xx];
                    ++n;
                }
            sum += std::abs(plane[std::size_t(y) * w + x] - mean / n);
        }
    return sum / double(plane.size()) * 255.0;
}

// The measure of an RGB buffer (three floats a pixel, BT.601 luma and chroma).
inline double lookMeasure(LookMeasure measure, const std::vector<float>& rgb, int w, int h) {
    const std::size_t n = std::size_t(w) * h;
    auto plane = [&](double r, double g, double b) {
        std::vector<double> out(n);
        for (std::size_t k = 0; k < n; ++k) out[k] = r * rgb[3 * k] + g * rgb[3 * k + 1] + b * rgb[3 * k + 2];
        return out;
    };
    switch (measure) {
    case LookMeasure::Grain: return localContrast(plane(0.299, 0.587, 0.114), w, h, 1);
    case LookMeasure::Structure: return localContrast(plane(0.299, 0.587, 0.114), w, h, 8);
    case LookMeasure::ColourSpeckle:
        return (localContrast(plane(-0.169, -0.331, 0.5), w, h, 1) +
                localContrast(plane(0.5, -0.419, -0.081), w, h, 1)) /
               2;
    }
    return 0;
}

// Whether the look's measure keeps its promise beside its band preset's.
inline bool keepsPromise(const LookPromise& promise, double look, double beside) {
    return promise.more ? look > beside * (1 + kLookMargin) : look < beside * (1 - kLookMargin);
}

inline std::uint64_t seedOf(const std::string& a, std::size_t b, std::size_t c) {
    std::uint64_t h = 1469598103934665603ull;
    for (char ch : a) h = (h ^ std::uint8_t(ch)) * 1099511628211ull;
    return h ^ (b * 1000003ull) ^ (c * 7919ull);
}

struct NoisyFile {
    std::string source;  // the sensor, ISO and kind of file, or the σ
    RGBImage image;
    double noiseRMS;  // the noise the kind of file carries (flatGreyNoiseRMS)
};

// The noise a kind of file carries, as the guard reads it: the RMS in grey
// levels of the same kind of file of a flat mid-grey (sRGB 118) against the
// grey. On a photograph, the RMS against the clean crop also counts what the
// camera's JPEG lost of the detail, which is not grain anyone sees.
template <typename MakeFile>
double flatGreyNoiseRMS(MakeFile&& make) {
    RGBImage grey{64, 64, std::vector<float>(64 * 64 * 3, 118.0f / 255.0f)};
    const RGBImage file = make(grey);
    return noise_model::noiseRMS(file.rgb, grey.rgb);
}

// The noisy files of a band for one photograph (photoIndex in crops()), each
// with the noise it carries described: for every sensor of the spread a
// camera's JPEG and a file developed without noise reduction.
inline std::vector<NoisyFile> noisyFiles(const Photo& photo, std::size_t photoIndex, const Band& band,
                                         Sensors which) {
    std::vector<NoisyFile> files;
    constexpr std::uint64_t kGreySeed = 99;
    if (band.noise == Noise::NoCameraData) {
        for (std::size_t k = 0; k < band.sigmas.size(); ++k) {
            const double sigma = band.sigmas[k];
            files.push_back({"sigma " + std::to_string(int(sigma)),
                             noise_model::gaussianFile(photo.image, sigma, seedOf(band.presetName, photoIndex, k)),
                             flatGreyNoiseRMS([&](const RGBImage& g) {
                                 return noise_model::gaussianFile(g, sigma, kGreySeed);
                             })});
        }
        return files;
    }
    for (std::size_t k = 0; k < noise_model::sensors().size(); ++k) {
        const noise_model::Sensor& sensor = noise_model::sensors()[k];
        if (!takes(which, sensor)) continue;
        const double iso = sensor.apple ? band.phoneISO : band.iso;
        const std::string source = std::string(sensor.name) + " ISO " + std::to_string(int(iso));
        files.push_back({source + " camera JPEG",
                         noise_model::cameraFile(photo.image, sensor, iso, seedOf(band.presetName, photoIndex, k)),
                         flatGreyNoiseRMS([&](const RGBImage& g) {
                             return noise_model::cameraFile(g, sensor, iso, kGreySeed);
                         })});
        files.push_back({source + " developed",
                         noise_model::developedFile(photo.image, sensor, iso, seedOf(band.presetName, photoIndex, k + 64)),
                         flatGreyNoiseRMS([&](const RGBImage& g) {
                             return noise_model::developedFile(g, sensor, iso, kGreySeed);
                         })});
    }
    return files;
}

}  // namespace calibration
