// Every shipped preset, rendered full size through a new layer on crops of
// photographs and a texture with the calibration's noise of the preset's band
// (every sensor of the spread, camera JPEGs and files developed without noise
// reduction), must keep the calibration's guard on visible harm
// (calibration::guardFloor): no photograph below its untouched input, a
// texture at most 1 dB below it and only where its noise is barely visible.
// The RAW presets are checked the same way on synthetic DNGs with that noise
// on their sites, against the noiseless DNG developed by a new RAW layer.
// And every named look visibly changes a noisy photograph, in both stacks.

#include "bench/CalibrationCases.h"
#include "bench/PresetRender.h"

#include "effects/presets/VXPresetGroup.h"
#include "support/DngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
            auto parameters = preset->parameters();
            ASSERT_TRUE(parameters) << preset->name();
            for (const auto& [index, photo] : photos)
                for (const auto& file : calibration::noisyFiles(photo, index, *band)) {
                    const auto& rgb = file.image.rgb;
                    auto out = preset_render::render(
                        preset_render::imageFromRGB(rgb, file.image.width, file.image.height), *parameters);
                    ASSERT_TRUE(out) << preset->name();
                    const double untouched = noise_model::psnr(rgb, photo.image.rgb);
                    const double floor = calibration::guardFloor(photo.texture, untouched, file.noiseRMS);
                    EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), photo.image.rgb), floor - 1e-3)
                        << groupName << "/" << preset->name() << " on " << photo.name << ", " << file.source
                        << " (untouched " << untouched << " dB)";
                    ++checked;
                }
        }
    }
    EXPECT_GE(checked, 14 * 3 * 3);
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
    int checked = 0;
    for (const auto& preset : group->presets()) {
        const calibration::Band* band = calibration::bandNamed(preset->name());
        ASSERT_TRUE(band) << preset->name();
        auto parameters = preset->parameters();
        ASSERT_TRUE(parameters);
        for (std::size_t k = 0; k < noise_model::sensors().size(); ++k) {
            // A fresh copy of the decode for each render: a full-size render may
            // leave its RAW source changed.
            auto noisy = noisyDng(linear, *band, k, 0);
            ASSERT_TRUE(noisy);
            auto untouched = preset_render::render(noisy->copyWithZone(), {});
            auto out = preset_render::render(noisy->copyWithZone(), *parameters);
            ASSERT_TRUE(untouched && out);
            EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), reference),
                      noise_model::psnr(preset_render::rgbFromImage(*untouched), reference) - 1e-3)
                << "Default RAW/" << preset->name() << ", " << noise_model::sensors()[k].name;
            ++checked;
        }
    }
    EXPECT_EQ(8 * 4, checked);
}

// Mean absolute difference of two renders, in grey levels.
double meanDifference(const VXImage& a, const VXImage& b) {
    const auto x = preset_render::rgbFromImage(a), y = preset_render::rgbFromImage(b);
    if (x.size() != y.size() || x.empty()) return 0;
    double sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) sum += std::abs(double(x[k]) - double(y[k]));
    return sum / double(x.size()) * 255.0;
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
        EXPECT_GT(meanDifference(*raw, *rawNew), 0.5) << look->name() << " on a camera RAW photograph";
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
