// Every shipped preset, rendered full size through a new layer on crops of a
// photograph and a texture with the calibration's camera noise of the
// preset's band (every sensor of the spread), must not lower the PSNR below
// that of the untouched noisy crop: a proposed preset never harms. The RAW
// presets are checked the same way on synthetic DNGs with that noise on
// their sites, against the noiseless DNG developed by a new RAW layer.

#include "bench/CalibrationCases.h"
#include "bench/PresetRender.h"

#include "effects/presets/VXPresetGroup.h"
#include "support/DngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ShippedPresetsQualityTest, NoPresetLowersThePsnrOfItsBandsNoise) {
    preset_render::registerCatalogue();
    // The astronaut's face and the brick wall, the photo and the texture the
    // calibration measures first (their crops and noise are the calibration's own).
    std::vector<std::pair<std::size_t, calibration::Photo>> photos;
    for (std::size_t i : {std::size_t(0), std::size_t(2)}) {
        auto photo = calibration::readCrop(QUENARA_TESTDATA, calibration::crops()[i]);
        ASSERT_TRUE(photo) << calibration::crops()[i].file;
        photos.emplace_back(i, std::move(*photo));
    }
    const fs::path root = fs::path(QUENARA_SOURCE_DIR) / "resources" / "Presets TEVO";
    int checked = 0;
    for (const char* groupName : {"Default", "Presets"}) {
        auto group = VXPresetGroup::initWithPath((root / groupName).string());
        ASSERT_TRUE(group) << groupName;
        for (const auto& preset : group->presets()) {
            const bool look = std::string(groupName) == "Presets";
            const calibration::Band* band =
                look ? &calibration::bandOfLook(preset->name()) : calibration::bandNamed(preset->name());
            ASSERT_TRUE(band) << preset->name() << " has no calibration band";
            auto parameters = preset->parameters();
            ASSERT_TRUE(parameters) << preset->name();
            for (const auto& [index, photo] : photos)
                for (const auto& [noise, file] : calibration::noisyFiles(photo, index, *band)) {
                    auto noisy = preset_render::imageFromRGB(file.rgb, file.width, file.height);
                    auto out = preset_render::render(noisy, *parameters);
                    ASSERT_TRUE(out) << preset->name();
                    const double untouched = noise_model::psnr(file.rgb, photo.image.rgb);
                    const double result = noise_model::psnr(preset_render::rgbFromImage(*out), photo.image.rgb);
                    EXPECT_GE(result, untouched - 1e-3)
                        << groupName << "/" << preset->name() << " on " << photo.name << ", " << noise;
                    ++checked;
                }
        }
    }
    EXPECT_GE(checked, 9 * 2 * 3);
}

std::shared_ptr<VXImage> decodeDng(const vx::test::LinearImage& image, const vx::test::DngSpec& spec) {
    auto bytes = vx::test::dngBytes(image, spec);
    if (!bytes) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(std::move(*bytes)));
}

TEST(ShippedPresetsQualityTest, NoRawPresetLowersThePsnrOfItsBandsNoise) {
    preset_render::registerCatalogue();
    auto photo = calibration::readCrop(QUENARA_TESTDATA, calibration::crops()[0]);
    ASSERT_TRUE(photo);
    vx::test::LinearImage linear{photo->image.width, photo->image.height, {}};
    for (float v : photo->image.rgb) linear.rgb.push_back(float(noise_model::srgbToLinear(v)));
    vx::test::DngSpec spec;
    spec.blackLevel = noise_model::kDngBlack;
    spec.whiteLevel = noise_model::kDngWhite;
    auto clean = decodeDng(linear, spec);
    ASSERT_TRUE(clean);
    auto developed = preset_render::render(clean, {});
    ASSERT_TRUE(developed);
    const auto reference = preset_render::rgbFromImage(*developed);

    auto group = VXPresetGroup::initWithPath(
        (fs::path(QUENARA_SOURCE_DIR) / "resources" / "Presets TEVO" / "Default RAW").string());
    ASSERT_TRUE(group);
    int checked = 0;
    for (const auto& preset : group->presets()) {
        const calibration::Band* band = calibration::bandNamed(preset->name());
        ASSERT_TRUE(band) << preset->name();
        auto parameters = preset->parameters();
        ASSERT_TRUE(parameters);
        for (std::size_t k = 0; k < noise_model::sensors().size(); ++k) {
            const noise_model::Sensor& sensor = noise_model::sensors()[k];
            const double iso = sensor.apple ? band->phoneISO : band->iso;
            vx::test::DngSpec noisySpec = spec;
            noisySpec.iso = std::uint16_t(iso);
            if (sensor.apple) {
                noisySpec.make = "Apple";
                noisySpec.model = "Synthetic Phone";
            }
            const double gain = noise_model::dngGain(sensor, iso);
            noisySpec.noise = vx::test::SensorNoise{gain, sensor.readNoiseElectrons * gain,
                                                    calibration::seedOf(band->presetName, 0, k)};
            auto noisy = decodeDng(linear, noisySpec);
            ASSERT_TRUE(noisy);
            auto untouched = preset_render::render(noisy, {});
            auto out = preset_render::render(noisy, *parameters);
            ASSERT_TRUE(untouched && out);
            EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), reference),
                      noise_model::psnr(preset_render::rgbFromImage(*untouched), reference) - 1e-3)
                << "Default RAW/" << preset->name() << ", " << sensor.name << " ISO " << iso;
            ++checked;
        }
    }
    EXPECT_EQ(4 * 4, checked);
}

}  // namespace
