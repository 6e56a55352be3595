// Every shipped standard preset, rendered full size through a new layer on
// crops of a photograph and a texture with the calibration's camera noise of
// the preset's band (every sensor of the spread), must not lower the PSNR
// below that of the untouched noisy crop: a proposed preset never harms.

#include "bench/CalibrationCases.h"
#include "bench/PresetRender.h"

#include "effects/presets/VXPresetGroup.h"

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

}  // namespace
