// Every shipped preset, rendered full size through a new layer on crops of
// photographs and a texture with the calibration's noise of the preset's band
// (every sensor of the spread, camera JPEGs and files developed without noise
// reduction), must keep the calibration's guard on visible harm
// (calibration::guardFloor): no photograph below its untouched input, a
// texture at most 1 dB below it and only where its noise is barely visible.
// The RAW presets are checked the same way on synthetic DNGs with that noise
// on their sites, against the noiseless DNG developed by a new RAW layer.
// A named look keeps its own guard (calibration::lookGuard), visibly changes
// a noisy photograph and renders as its description says, in both stacks.

#include "bench/CalibrationCases.h"
#include "bench/PresetRender.h"

#include "effects/presets/VXPresetGroup.h"
#include "support/DngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(QUENARA_SOURCE_DIR) / "resources" / "Presets TEVO";

std::shared_ptr<VXPresetGroup> shippedGroup(const char* name) {
    return VXPresetGroup::initWithPath((kShipped / name).string());
}

// Crops by their index in calibration::crops(), which seeds their noise.
std::vector<std::pair<std::size_t, calibration::Photo>> readCrops(std::initializer_list<const char*> names) {
    std::vector<std::pair<std::size_t, calibration::Photo>> photos;
    for (std::size_t i = 0; i < calibration::crops().size(); ++i)
        for (const char* name : names)
            if (std::string(name) == calibration::crops()[i].name) {
                auto photo = calibration::readCrop(QUENARA_TESTDATA, calibration::crops()[i]);
                EXPECT_TRUE(photo) << calibration::crops()[i].file;
                if (photo) photos.emplace_back(i, std::move(*photo));
            }
    return photos;
}

// The guard on a preset's parameters and one noisy file of a photograph.
void expectGuard(const VXPresetParameterMap& parameters, const calibration::Photo& photo,
                 const calibration::NoisyFile& file, const std::string& where) {
    const auto& rgb = file.image.rgb;
    auto out = preset_render::render(preset_render::imageFromRGB(rgb, file.image.width, file.image.height), parameters);
    ASSERT_TRUE(out) << where;
    const double untouched = noise_model::psnr(rgb, photo.image.rgb);
    const double floor = calibration::guardFloor(photo.texture, untouched, file.noiseRMS);
    EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), photo.image.rgb), floor - 1e-3)
        << where << " on " << photo.name << ", " << file.source << " (untouched " << untouched << " dB)";
}

TEST(ShippedPresetsQualityTest, NoPresetDoesVisibleHarmOnItsBandsNoise) {
    preset_render::registerCatalogue();
    // The face, the studio backdrop's flat areas and the grass, the texture
    // the guard binds on first.
    const auto photos = readCrops({"face", "backdrop", "grass"});
    ASSERT_EQ(3u, photos.size());
    int checked = 0;
    for (const char* groupName : {"Default", "Presets"}) {
        auto group = shippedGroup(groupName);
        ASSERT_TRUE(group) << groupName;
        for (const auto& preset : group->presets()) {
            const bool look = std::string(groupName) == "Presets";
            const calibration::Band* band =
                look ? &calibration::bandOfLook(preset->name()) : calibration::bandNamed(preset->name());
            ASSERT_TRUE(band) << preset->name() << " has no calibration band";
            ASSERT_TRUE(preset->parameters()) << preset->name();
            // A look keeps its own guard (calibration::lookGuard), with its
            // character in: some keep the photographs' alone.
            const bool textures = !look || calibration::lookGuard(preset->name()) == calibration::LookGuard::Band;
            for (const auto& [index, photo] : photos) {
                if (photo.texture && !textures) continue;
                for (const auto& file : calibration::noisyFiles(photo, index, *band, calibration::sensorsOf(*band))) {
                    expectGuard(*preset->parameters(), photo, file, std::string(groupName) + "/" + preset->name());
                    ++checked;
                }
            }
        }
    }
    EXPECT_GE(checked, 14 * 3 * 3);
}

// A phone's photograph gets the preset of its Apple range, which must keep
// the guard on the phone's files at every speed.
TEST(ShippedPresetsQualityTest, EveryPhoneSpeedGetsAPresetThatDoesNoVisibleHarm) {
    preset_render::registerCatalogue();
    const auto photos = readCrops({"face", "backdrop", "grass"});
    ASSERT_EQ(3u, photos.size());
    auto group = shippedGroup("Default");
    ASSERT_TRUE(group);
    for (double iso : calibration::phoneISOs()) {
        auto preset = group->presetWithIso(std::int64_t(iso), true);
        ASSERT_TRUE(preset) << "Apple ISO " << iso;
        const calibration::Band band = calibration::phoneBand(iso);
        for (const auto& [index, photo] : photos)
            for (const auto& file : calibration::noisyFiles(photo, index, band, calibration::Sensors::Phone))
                expectGuard(*preset->parameters(), photo, file, "Default/" + preset->name() + " for Apple ISO " +
                                                      std::to_string(int(iso)));
    }
}

std::shared_ptr<VXImage> decodeDng(const vx::test::LinearImage& image, const vx::test::DngSpec& spec) {
    auto bytes = vx::test::dngBytes(image, spec);
    if (!bytes) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(std::move(*bytes)));
}

vx::test::LinearImage linearOf(const calibration::Photo& photo) {
    vx::test::LinearImage linear{photo.image.width, photo.image.height, {}};
    for (float v : photo.image.rgb) linear.rgb.push_back(float(noise_model::srgbToLinear(v)));
    return linear;
}

vx::test::DngSpec dngSpec() {
    vx::test::DngSpec spec;
    spec.blackLevel = noise_model::kDngBlack;
    spec.whiteLevel = noise_model::kDngWhite;
    return spec;
}

// The DNG of the photograph as the sensor takes it at the band's ISO.
std::shared_ptr<VXImage> noisyDng(const vx::test::LinearImage& linear, const calibration::Band& band, std::size_t k,
                                  std::size_t photoIndex) {
    const noise_model::Sensor& sensor = noise_model::sensors()[k];
    const double iso = sensor.apple ? band.phoneISO : band.iso;
    vx::test::DngSpec spec = dngSpec();
    spec.iso = std::uint16_t(std::min(iso, 65535.0));
    if (sensor.apple) {
        spec.make = "Apple";
        spec.model = "Synthetic Phone";
    }
    const double gain = noise_model::dngGain(sensor, iso);
    spec.noise = vx::test::SensorNoise{gain, sensor.readNoiseElectrons * gain,
                                       calibration::seedOf(band.presetName, photoIndex, k)};
    return decodeDng(linear, spec);
}

std::size_t phoneSensor() {
    for (std::size_t k = 0; k < noise_model::sensors().size(); ++k)
        if (noise_model::sensors()[k].apple) return k;
    return 0;
}

TEST(ShippedPresetsQualityTest, NoRawPresetLowersThePsnrOfItsBandsNoise) {
    preset_render::registerCatalogue();
    // The face is the first photograph the RAW calibration measures (index 0 of its crops).
    const auto photos = readCrops({"face"});
    ASSERT_EQ(1u, photos.size());
    const auto linear = linearOf(photos[0].second);
    auto clean = decodeDng(linear, dngSpec());
    ASSERT_TRUE(clean);
    auto developed = preset_render::render(clean, {});
    ASSERT_TRUE(developed);
    const auto reference = preset_render::rgbFromImage(*developed);

    auto group = shippedGroup("Default RAW");
    ASSERT_TRUE(group);
    // The noisy DNG of a band and sensor, decoded once (a decode starts a
    // decoder helper), with its untouched render's PSNR: the looks share
    // their band's.
    struct Noisy {
        std::shared_ptr<VXImage> dng;
        double untouched = 0;
    };
    std::map<std::pair<std::string, std::size_t>, Noisy> noisyByBand;
    auto noisyOf = [&](const calibration::Band& band, std::size_t k) -> const Noisy& {
        auto [it, added] = noisyByBand.try_emplace({band.presetName, k});
        if (added && (it->second.dng = noisyDng(linear, band, k, 0)))
            if (auto untouched = preset_render::render(it->second.dng->copyWithZone(), {}))
                it->second.untouched = noise_model::psnr(preset_render::rgbFromImage(*untouched), reference);
        return it->second;
    };
    auto expectNoLoss = [&](const VXPreset& preset, const calibration::Band& band, std::size_t k,
                            const std::string& where) {
        auto parameters = preset.parameters();
        ASSERT_TRUE(parameters) << where;
        const Noisy& noisy = noisyOf(band, k);
        ASSERT_TRUE(noisy.dng) << where;
        // A fresh copy of the decode for each render: a full-size render may
        // leave its RAW source changed.
        auto out = preset_render::render(noisy.dng->copyWithZone(), *parameters);
        ASSERT_TRUE(out) << where;
        EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), reference), noisy.untouched - 1e-3) << where;
    };
    int checked = 0;
    // Each band's preset on the dedicated cameras at its speed, and each
    // phone speed's preset on the phone.
    for (const auto& preset : group->presets()) {
        const calibration::Band* band = calibration::bandNamed(preset->name());
        ASSERT_TRUE(band) << preset->name();
        for (std::size_t k = 0; k < noise_model::sensors().size(); ++k)
            if (calibration::takes(calibration::sensorsOf(*band), noise_model::sensors()[k])) {
                expectNoLoss(*preset, *band, k, "Default RAW/" + preset->name() + ", " + noise_model::sensors()[k].name);
                ++checked;
            }
    }
    for (double iso : calibration::phoneISOs()) {
        auto preset = group->presetWithIso(std::int64_t(iso), true);
        ASSERT_TRUE(preset) << "Apple ISO " << iso;
        expectNoLoss(*preset, calibration::phoneBand(iso), phoneSensor(),
                     "Default RAW/" + preset->name() + " for Apple ISO " + std::to_string(int(iso)));
        ++checked;
    }
    // The looks on a DNG, with their character, on their band's sensors:
    // whatever guard a look keeps on textures, no photograph falls below its input.
    auto looks = shippedGroup("Presets");
    ASSERT_TRUE(looks);
    for (const auto& look : looks->presets()) {
        const calibration::Band& band = calibration::bandOfLook(look->name());
        for (std::size_t k = 0; k < noise_model::sensors().size(); ++k)
            if (calibration::takes(calibration::sensorsOf(band), noise_model::sensors()[k])) {
                expectNoLoss(*look, band, k, "Presets/" + look->name() + ", " + noise_model::sensors()[k].name);
                ++checked;
            }
    }
    EXPECT_EQ(8 * 3 + 8 + 4 * 3 + 4, checked);
}

// Mean absolute difference of two renders, in grey levels.
double meanDifference(const VXImage& a, const VXImage& b) {
    const auto x = preset_render::rgbFromImage(a), y = preset_render::rgbFromImage(b);
    if (x.size() != y.size() || x.empty()) return 0;
    double sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) sum += std::abs(double(x[k]) - double(y[k]));
    return sum / double(x.size()) * 255.0;
}

// Each look renders differently from the band preset the ISO speed would
// propose instead, and in the direction its description says
// (calibration::lookPromises): "Natural" keeps more of the grain, "Portrait"
// is smoother, "Landscape" has more local contrast, "Night" less colour
// speckle, "Maximum" is smoother than the strongest preset; on the face of an
// APS-C file at the look's band speed, developed without noise reduction and
// as a DNG. A look that equals its band's preset is a name without a picture.
TEST(ShippedPresetsQualityTest, EveryLookRendersAsItsDescriptionSays) {
    preset_render::registerCatalogue();
    const auto photos = readCrops({"face"});
    ASSERT_EQ(1u, photos.size());
    const calibration::Photo& photo = photos[0].second;
    const auto linear = linearOf(photo);
    auto looks = shippedGroup("Presets");
    auto defaults = shippedGroup("Default");
    auto defaultsRaw = shippedGroup("Default RAW");
    ASSERT_TRUE(looks && defaults && defaultsRaw);
    constexpr std::size_t kApsC = 1;
    for (const calibration::LookPromise& promise : calibration::lookPromises()) {
        auto look = looks->preseetWithName(promise.look);
        ASSERT_TRUE(look) << promise.look;
        const calibration::Band& band = calibration::bandOfLook(promise.look);
        const auto file = noise_model::developedFile(photo.image, noise_model::sensors()[kApsC], band.iso, 11);
        auto dng = noisyDng(linear, band, kApsC, 0);
        ASSERT_TRUE(dng) << promise.look;
        for (bool raw : {false, true}) {
            auto beside = (raw ? defaultsRaw : defaults)->preseetWithName(promise.beside);
            ASSERT_TRUE(beside) << promise.beside;
            auto source = [&] {
                return raw ? dng->copyWithZone() : preset_render::imageFromRGB(file.rgb, file.width, file.height);
            };
            auto a = preset_render::render(source(), *look->parameters());
            auto b = preset_render::render(source(), *beside->parameters());
            ASSERT_TRUE(a && b) << promise.look;
            const int w = int(a->imageWidth()), h = int(a->imageHeight());
            const double mx = calibration::lookMeasure(promise.measure, preset_render::rgbFromImage(*a), w, h);
            const double my = calibration::lookMeasure(promise.measure, preset_render::rgbFromImage(*b), w, h);
            const std::string where = std::string(promise.look) + (raw ? " on a DNG" : "") + " beside " +
                                      promise.beside + ": " + std::to_string(mx) + " against " + std::to_string(my);
            EXPECT_GT(meanDifference(*a, *b), 0.2) << where;
            EXPECT_TRUE(calibration::keepsPromise(promise, mx, my)) << where;
        }
    }
}

// A look that renders as a new layer is a name without a picture behind it;
// "Maximum" that renders as the strongest preset the ISO proposes offers
// nothing a click on that preset does not.
TEST(ShippedPresetsQualityTest, EveryLookChangesANoisyPhotoInBothStacks) {
    preset_render::registerCatalogue();
    const auto photos = readCrops({"face"});
    ASSERT_EQ(1u, photos.size());
    const calibration::Photo& photo = photos[0].second;
    const auto& band = *calibration::bandNamed("ISO 6400");
    const auto file = noise_model::developedFile(photo.image, noise_model::sensors()[1], band.iso, 11);
    auto standardPhoto = [&] { return preset_render::imageFromRGB(file.rgb, file.width, file.height); };
    const auto linear = linearOf(photo);
    auto rawMaster = noisyDng(linear, band, 1, 0);
    ASSERT_TRUE(rawMaster);
    auto rawPhoto = [&] { return rawMaster->copyWithZone(); };
    auto standardNew = preset_render::render(standardPhoto(), {});
    auto rawNew = preset_render::render(rawPhoto(), {});
    ASSERT_TRUE(standardNew && rawNew);

    auto looks = shippedGroup("Presets");
    ASSERT_TRUE(looks);
    ASSERT_GE(looks->presets().size(), 5u);
    for (const auto& look : looks->presets()) {
        auto standard = preset_render::render(standardPhoto(), *look->parameters());
        auto raw = preset_render::render(rawPhoto(), *look->parameters());
        ASSERT_TRUE(standard && raw) << look->name();
        EXPECT_GT(meanDifference(*standard, *standardNew), 0.5) << look->name() << " on a photograph";
        // "Natural" is the light one: on a DNG it takes half its band's Fine and Coarse.
        EXPECT_GT(meanDifference(*raw, *rawNew), look->name() == "Natural" ? 0.15 : 0.5)
            << look->name() << " on a camera RAW photograph";
    }

    auto maximum = looks->preseetWithName("Maximum");
    auto strongest = shippedGroup("Default")->preseetWithName("ISO 51200");
    auto strongestRaw = shippedGroup("Default RAW")->preseetWithName("ISO 51200");
    ASSERT_TRUE(maximum && strongest && strongestRaw);
    auto a = preset_render::render(standardPhoto(), *maximum->parameters());
    auto b = preset_render::render(standardPhoto(), *strongest->parameters());
    auto c = preset_render::render(rawPhoto(), *maximum->parameters());
    auto d = preset_render::render(rawPhoto(), *strongestRaw->parameters());
    ASSERT_TRUE(a && b && c && d);
    EXPECT_GT(meanDifference(*a, *b), 0.1) << "Maximum renders as ISO 51200 on a photograph";
    EXPECT_GT(meanDifference(*c, *d), 0.1) << "Maximum renders as ISO 51200 on a camera RAW photograph";
}

}  // namespace
