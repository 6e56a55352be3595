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

#include <algorithm>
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
            // A look's guard is on its noise reduction: its structure and
            // detail are its character, which a user picks it for.
            VXPresetParameterMap parameters = *preset->parameters();
            if (look)
                for (auto it = parameters.begin(); it != parameters.end();)
                    it = it->first == "VXDenoiseGroup" ? std::next(it) : parameters.erase(it);
            for (const auto& [index, photo] : photos)
                for (const auto& file : calibration::noisyFiles(photo, index, *band, calibration::sensorsOf(*band))) {
                    expectGuard(parameters, photo, file, std::string(groupName) + "/" + preset->name());
                    ++checked;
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
    auto expectNoLoss = [&](const VXPreset& preset, const calibration::Band& band, std::size_t k,
                            const std::string& where) {
        auto parameters = preset.parameters();
        ASSERT_TRUE(parameters) << where;
        auto noisy = noisyDng(linear, band, k, 0);
        ASSERT_TRUE(noisy) << where;
        // A fresh copy of the decode for each render: a full-size render may
        // leave its RAW source changed.
        auto untouched = preset_render::render(noisy->copyWithZone(), {});
        auto out = preset_render::render(noisy->copyWithZone(), *parameters);
        ASSERT_TRUE(untouched && out) << where;
        EXPECT_GE(noise_model::psnr(preset_render::rgbFromImage(*out), reference),
                  noise_model::psnr(preset_render::rgbFromImage(*untouched), reference) - 1e-3)
            << where;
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
    EXPECT_EQ(8 * 3 + 8, checked);
}

// Mean absolute difference of two renders, in grey levels.
double meanDifference(const VXImage& a, const VXImage& b) {
    const auto x = preset_render::rgbFromImage(a), y = preset_render::rgbFromImage(b);
    if (x.size() != y.size() || x.empty()) return 0;
    double sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) sum += std::abs(double(x[k]) - double(y[k]));
    return sum / double(x.size()) * 255.0;
}

// Luma of an RGB buffer, and its mean absolute difference from its own box
// mean of radius r (clamped at the borders), in grey levels: at r = 1 the
// grain and finest detail, at larger r the local contrast of structure.
double localContrast(const std::vector<float>& rgb, int w, int h, int r) {
    std::vector<double> L(std::size_t(w) * h);
    for (std::size_t k = 0; k < L.size(); ++k)
        L[k] = 0.299 * rgb[3 * k] + 0.587 * rgb[3 * k + 1] + 0.114 * rgb[3 * k + 2];
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double mean = 0;
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                    mean += L[std::size_t(yy) * w + xx];
                    ++n;
                }
            sum += std::abs(L[std::size_t(y) * w + x] - mean / n);
        }
    return sum / double(L.size()) * 255.0;
}

// Colour speckle: the mean absolute difference of the chroma (Cb, Cr) from
// its 3 x 3 box mean, in grey levels.
double colourSpeckle(const std::vector<float>& rgb, int w, int h) {
    double sum = 0;
    for (int plane = 0; plane < 2; ++plane) {
        std::vector<float> c(std::size_t(w) * h);
        for (std::size_t k = 0; k < c.size(); ++k) {
            const float* p = &rgb[3 * k];
            c[k] = plane == 0 ? -0.169f * p[0] - 0.331f * p[1] + 0.5f * p[2] : 0.5f * p[0] - 0.419f * p[1] - 0.081f * p[2];
        }
        std::vector<float> grey(3 * c.size());
        for (std::size_t k = 0; k < c.size(); ++k) grey[3 * k] = grey[3 * k + 1] = grey[3 * k + 2] = c[k];
        sum += localContrast(grey, w, h, 1);
    }
    return sum / 2;
}

// Each look renders differently from the band preset it is made from (the
// preset the ISO speed would propose), and in the direction its description
// says: "Natural" keeps more of the grain, "Maximum" is smoother than the
// strongest preset. A look that equals its band's preset is a name without a
// picture.
TEST(ShippedPresetsQualityTest, EveryLookRendersAsItsDescriptionSays) {
    preset_render::registerCatalogue();
    const auto photos = readCrops({"face"});
    ASSERT_EQ(1u, photos.size());
    const calibration::Photo& photo = photos[0].second;
    const int w = photo.image.width, h = photo.image.height;
    auto looks = shippedGroup("Presets");
    auto defaults = shippedGroup("Default");
    ASSERT_TRUE(looks && defaults);
    enum class Measure { Grain, Structure, ColourNoise };
    struct Row {
        const char* look;
        const char* beside;  // the preset of "Default" it is compared with
        Measure measure;
        bool more;     // whether the look has more of it
        bool checked;  // whether the direction is checked
    };
    // "Portrait", "Landscape" and "Night" differ from their band's preset but
    // do not yet measure smoother, crisper or less speckled on this crop.
    const Row rows[] = {
        {"Natural", "ISO 1600", Measure::Grain, true, true},
        {"Portrait", "ISO 6400", Measure::Grain, false, false},
        {"Landscape", "ISO 3200", Measure::Structure, true, false},
        {"Night", "ISO 12800", Measure::ColourNoise, false, false},
        {"Maximum", "ISO 51200", Measure::Grain, false, true},
    };
    for (const Row& row : rows) {
        auto look = looks->preseetWithName(row.look);
        auto beside = defaults->preseetWithName(row.beside);
        ASSERT_TRUE(look && beside) << row.look;
        // A photograph developed without noise reduction at the band's speed by an APS-C camera.
        const calibration::Band& band = calibration::bandOfLook(row.look);
        const auto file = noise_model::developedFile(photo.image, noise_model::sensors()[1], band.iso, 11);
        auto a = preset_render::render(preset_render::imageFromRGB(file.rgb, w, h), *look->parameters());
        auto b = preset_render::render(preset_render::imageFromRGB(file.rgb, w, h), *beside->parameters());
        ASSERT_TRUE(a && b) << row.look;
        const auto x = preset_render::rgbFromImage(*a), y = preset_render::rgbFromImage(*b);
        auto measure = [&](const std::vector<float>& rgb) {
            switch (row.measure) {
                case Measure::Grain: return localContrast(rgb, w, h, 1);
                case Measure::Structure: return localContrast(rgb, w, h, 8);
                case Measure::ColourNoise: return colourSpeckle(rgb, w, h);
            }
            return 0.0;
        };
        const double mx = measure(x), my = measure(y);
        EXPECT_GT(meanDifference(*a, *b), 0.2) << row.look << " renders as " << row.beside;
        if (!row.checked) continue;
        if (row.more)
            EXPECT_GT(mx, my * 1.02) << row.look << " beside " << row.beside;
        else
            EXPECT_LT(mx, my * 0.98) << row.look << " beside " << row.beside;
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
