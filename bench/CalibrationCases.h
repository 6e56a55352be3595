#pragma once
// The cases the factory presets are calibrated on, shared by the calibration
// (bench/calibrate_presets) and the test that checks the shipped presets:
// crops of the test photographs and, for each preset's band, the noisy files
// of every sensor of the spread (NoiseModel.h) at the band's typical ISO, or
// files without camera data.

#include "NoiseModel.h"

#include <OpenImageIO/imageio.h>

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
    bool texture;
    int x, y, w, h;
};

// Crops of several sizes where each photograph has detail: the astronaut's
// face and badge, the cup's rim and saucer, and the three textures.
inline const std::vector<CropSpec>& crops() {
    static const std::vector<CropSpec> all = {
        {"astronaut.png", false, 160, 40, 176, 176},
        {"coffee.png", false, 150, 90, 224, 144},
        {"calibration/brick.png", true, 100, 100, 128, 128},
        {"calibration/grass.png", true, 200, 160, 144, 112},
        {"calibration/gravel.png", true, 60, 260, 112, 112},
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
    return Photo{std::filesystem::path(spec.file).filename().string(), spec.texture,
                 noise_model::crop(*image, spec.x, spec.y, spec.w, spec.h)};
}

enum class Noise { Camera, NoCameraData };

// An ISO band of a standard preset: the ranges it is proposed for (none when
// maxISO < 0) and the noise it is calibrated on.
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
        {"Low ISO", "Photographs taken at ISO 1 to 400 (Apple phones: ISO 1 to 100).", 1, 400, 1, 100, Noise::Camera,
         200, 50, {}},
        {"Medium ISO", "Photographs taken at ISO 401 to 1600 (Apple phones: ISO 101 to 400).", 401, 1600, 101, 400,
         Noise::Camera, 800, 200, {}},
        {"High ISO", "Photographs taken at ISO 1601 to 6400 (Apple phones: ISO 401 to 1000).", 1601, 6400, 401, 1000,
         Noise::Camera, 3200, 630, {}},
        {"Extreme ISO", "Photographs taken at ISO 6401 and above (Apple phones: ISO 1001 and above).", 6401, kOpenEnd,
         1001, kOpenEnd, Noise::Camera, 12800, 2000, {}},
        {"Unknown ISO",
         "Photographs without an ISO speed in their camera data: light noise reduction for clean to moderately noisy "
         "pictures.",
         0, 0, 0, 0, Noise::NoCameraData, 0, 0, {4, 8, 12}},
    };
    return all;
}

// The cases "Maximum" is calibrated on: the noisiest photographs, two stops
// beyond the highest band's typical speed, where even the full-frame sensor's
// files are grainy. At 25600 the full frame's grass texture still lost detail
// to any setting stronger than "Extreme ISO", so the strongest look was only a
// little stronger than the proposed preset for ISO 12800.
inline const Band& maximumBand() {
    static const Band band{"Maximum", "", 0, -1, 0, -1, Noise::Camera, 51200, 8000, {}};
    return band;
}

inline const Band* bandNamed(const std::string& name) {
    for (const Band& b : bands())
        if (name == b.presetName) return &b;
    return name == maximumBand().presetName ? &maximumBand() : nullptr;
}

// The band each named look of the "Presets" group is made from.
inline const Band& bandOfLook(const std::string& look) {
    if (look == "Landscape") return bands()[0];
    if (look == "Natural" || look == "Portrait") return bands()[1];
    if (look == "Night") return bands()[2];
    return maximumBand();
}

inline std::uint64_t seedOf(const std::string& a, std::size_t b, std::size_t c) {
    std::uint64_t h = 1469598103934665603ull;
    for (char ch : a) h = (h ^ std::uint8_t(ch)) * 1099511628211ull;
    return h ^ (b * 1000003ull) ^ (c * 7919ull);
}

// The noisy files of a band for one photograph (photoIndex in crops()), each
// with the noise it carries described.
inline std::vector<std::pair<std::string, RGBImage>> noisyFiles(const Photo& photo, std::size_t photoIndex,
                                                                const Band& band) {
    std::vector<std::pair<std::string, RGBImage>> files;
    if (band.noise == Noise::NoCameraData) {
        for (std::size_t k = 0; k < band.sigmas.size(); ++k)
            files.emplace_back("sigma " + std::to_string(int(band.sigmas[k])),
                               noise_model::gaussianFile(photo.image, band.sigmas[k],
                                                         seedOf(band.presetName, photoIndex, k)));
        return files;
    }
    for (std::size_t k = 0; k < noise_model::sensors().size(); ++k) {
        const noise_model::Sensor& sensor = noise_model::sensors()[k];
        const double iso = sensor.apple ? band.phoneISO : band.iso;
        files.emplace_back(std::string(sensor.name) + " ISO " + std::to_string(int(iso)),
                           noise_model::cameraFile(photo.image, sensor, iso, seedOf(band.presetName, photoIndex, k)));
    }
    return files;
}

}  // namespace calibration
