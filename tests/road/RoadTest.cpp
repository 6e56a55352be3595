// The headless road end to end: photographs and camera RAW files written here
// go through `quenara --batch` as a user would run it, and the files it writes
// are checked with OpenImageIO and exiftool.

#include "RoadSupport.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXParameter.h"
#include "platform/RawDataGuard.h"
#include "support/CutShortRawFiles.h"
#include "support/DngWriter.h"
#include "support/FullDisk.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <thread>

namespace {

using namespace road;

class RoadTest : public ScratchRoadTest {
protected:
    RoadTest() : ScratchRoadTest("quenara-road") {}

    // Into out(): the place every case here reads its results from.
    Outcome batch(std::vector<std::string> files, std::vector<std::string> options = {}) {
        return ScratchRoadTest::batch(out(), std::move(files), std::move(options));
    }
    fs::path out() const { return root / "out"; }

    // A user preset of the given name: group identifier → parameter identifier → value.
    using PresetValues = std::map<std::string, std::map<std::string, float>>;
    void writeUserPreset(const std::string& name, const PresetValues& table) {
        const fs::path userRoot = root / "xdg" / "Veltrix Software" / "Quenara" / kVXPresetsFolderName;
        VXPresetManager manager((root / "res" / kVXPresetsFolderName).string(), userRoot.string());
        VXPresetParameterMap values;
        for (const auto& [group, parameters] : table)
            for (const auto& [identifier, value] : parameters) {
                auto p = VXParameter::parameterWithName("Amount", 0, 100, 0, identifier);
                p->setValue(value);
                values[group][identifier] = p;
            }
        vx::Error error;
        ASSERT_TRUE(manager.createPresetWithName(name, values, &error)) << error.localizedDescription();
    }
};

const std::map<std::string, std::string> kCameraTags = {
    {"Make", "Quenara Labs"}, {"Model", "Road R1"}, {"Software", "Road R1 Firmware 3.0"},
    {"Exif:DateTimeOriginal", "2026:03:04 05:06:07"}};

TEST_F(RoadTest, EachFormatKeepsItsTypeSizeOrientationColourSpaceAndMetadata) {
    const Scene scene = Scene::make(160, 120).noisy(0.04f, 1);
    writeScene(scene, in("turned.jpg"), 8, kCameraTags, {{"Orientation", 6}, {"Exif:PhotographicSensitivity", 1600}});
    writeScene(scene, in("flat.png"), 8, kCameraTags);
    writeScene(scene, in("deep.tif"), 16, kCameraTags);

    Outcome r = batch({in("turned.jpg"), in("flat.png"), in("deep.tif")}, {"--progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 3u) << "a progress line per file:\n" << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;

    struct Case {
        const char* file;
        int width, height, bits;
    };
    // The JPEG's orientation 6 is applied to the pixels, which then stand upright.
    for (const Case c : {Case{"turned.jpg", 120, 160, 8}, Case{"flat.png", 160, 120, 8}, Case{"deep.tif", 160, 120, 16}}) {
        SCOPED_TRACE(c.file);
        const fs::path result = out() / c.file;
        const Picture p = readPicture(result);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.bits, c.bits);
        const std::string orientation = tag(result, "Orientation");
        EXPECT_TRUE(orientation.empty() || orientation == "Horizontal (normal)") << orientation;
        EXPECT_EQ(tag(result, "ProfileDescription"), "sRGB IEC61966-2.1");
        EXPECT_EQ(tag(result, "Make"), "Quenara Labs");
        EXPECT_EQ(tag(result, "Model"), "Road R1");
        // The PNG encoder writes the camera's names as text entries and has no EXIF block.
        if (c.bits == 8 && std::string(c.file).ends_with(".png")) continue;
        EXPECT_EQ(tag(result, "ColorSpace"), "sRGB");
        // The program's own name and version, never the source's (the camera's
        // firmware) nor the stand-in of a process that does not know them.
        EXPECT_TRUE(tag(result, "Software").starts_with("Quenara ")) << tag(result, "Software");
        // A TIFF's own directory gives the width; TIFF forbids EXIF's.
        const bool tiff = std::string(c.file).ends_with(".tif");
        EXPECT_EQ(tag(result, "ExifImageWidth"), tiff ? "" : std::to_string(c.width));
        EXPECT_EQ(tag(result, "ImageWidth"), std::to_string(c.width));
        EXPECT_EQ(tag(result, "DateTimeOriginal"), "2026:03:04 05:06:07");
    }
    EXPECT_EQ(tag(out() / "turned.jpg", "ISO"), "1600");
}

TEST_F(RoadTest, FormatDepthAndColourSpaceOptions) {
    const Scene scene = Scene::make(96, 64);
    writeScene(scene, in("a.jpg"), 8, kCameraTags);
    struct Case {
        std::vector<std::string> options;
        const char* result;
        int bits;
        const char* profile;
        const char* exifColorSpace;
    };
    for (const Case& c : {Case{{"--format", "tiff", "--color-space", "prophoto", "--depth", "16"}, "a.tif", 16, "ProPhoto RGB", "Uncalibrated"},
                          Case{{"--format=png", "--color-space=adobe"}, "a.png", 8, "Adobe RGB (1998)", "Uncalibrated"},
                          Case{{"--format", "jpeg", "--color-space", "srgb"}, "a.jpg", 8, "sRGB IEC61966-2.1", "sRGB"}}) {
        SCOPED_TRACE(c.result);
        Outcome r = batch({in("a.jpg")}, c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture p = readPicture(out() / c.result);
        EXPECT_EQ(p.width, 96);
        EXPECT_EQ(p.bits, c.bits);
        EXPECT_EQ(tag(out() / c.result, "ProfileDescription"), c.profile);
        if (!std::string(c.result).ends_with(".png")) EXPECT_EQ(tag(out() / c.result, "ColorSpace"), c.exifColorSpace);
        EXPECT_EQ(tag(out() / c.result, "Make"), "Quenara Labs");
    }
    // A wider colour space stores the same colours as smaller numbers.
    const Picture srgb = readPicture(out() / "a.jpg");
    const Picture wide = readPicture(out() / "a.tif");
    double s = 0, w = 0;
    for (std::size_t i = 0; i < srgb.pixels.size(); ++i) s += srgb.pixels[i], w += wide.pixels[i];
    EXPECT_LT(w, s * 0.97);
}

TEST_F(RoadTest, CameraRawFilesOfSeveralMakersAndIsoSpeedsBecome16BitTiffs) {
    const auto scene = vx::test::LinearImage::filled(128, 96, {0.18f, 0.18f, 0.18f});
    struct Case {
        const char* make;
        const char* model;
        std::uint16_t iso;
        vx::test::CfaOrder cfa;
    };
    std::vector<std::string> files;
    const std::vector<Case> cases = {{"Quenara Labs", "Synthetic S1", 100, vx::test::CfaOrder::RGGB},
                                     {"Northwind Optics", "NW-7", 800, vx::test::CfaOrder::GRBG},
                                     {"Apple", "iPhone Road", 3200, vx::test::CfaOrder::BGGR}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        vx::test::DngSpec spec;
        spec.make = cases[i].make;
        spec.model = cases[i].model;
        spec.iso = cases[i].iso;
        spec.cfa = cases[i].cfa;
        spec.software = std::string(cases[i].model) + " Firmware 1.0";
        spec.noise = vx::test::SensorNoise{0.5 * cases[i].iso / 100.0, 2.0, i + 1};
        const fs::path path = in("raw" + std::to_string(i) + ".dng");
        ASSERT_TRUE(vx::test::writeDng(path.string(), scene, spec));
        files.push_back(path.string());
    }
    Outcome r = batch(files);
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].make);
        const fs::path result = out() / ("raw" + std::to_string(i) + ".tif");
        const Picture p = readPicture(result);
        EXPECT_EQ(p.width, 128);
        EXPECT_EQ(p.height, 96);
        EXPECT_EQ(p.bits, 16) << "a RAW file keeps its 16 bits";
        EXPECT_EQ(tag(result, "Make"), cases[i].make);
        EXPECT_NE(tag(result, "Model").find(cases[i].model), std::string::npos);
        EXPECT_EQ(tag(result, "ProfileDescription"), "sRGB IEC61966-2.1");
        EXPECT_TRUE(tag(result, "Software").starts_with("Quenara ")) << tag(result, "Software");
        // A mid-grey card comes out neutral, neither black nor clipped. (The
        // RAW development effects still pass their input on, so its tone is
        // not yet the final one: the bounds are wide.)
        double mean[3] = {0, 0, 0};
        for (std::size_t k = 0; k < p.pixels.size(); ++k) mean[k % 3] += p.pixels[k] / double(p.pixels.size() / 3);
        for (double m : mean) {
            EXPECT_GT(m, 0.08);
            EXPECT_LT(m, 0.85);
        }
        EXPECT_NEAR(mean[0], mean[1], 0.08);
        EXPECT_NEAR(mean[2], mean[1], 0.08);
    }
    // The TIFF encoder writes no ISO speed; a JPEG carries the camera's.
    r = batch(files, {"--format", "jpeg"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(tag(out() / ("raw" + std::to_string(i) + ".jpg"), "ISO"), std::to_string(cases[i].iso)) << cases[i].make;
}

// How much closer to the clean scene a noisy photo comes. Automatic noise
// reduction takes the factory preset of the photo's ISO band: without an ISO
// speed that is the preset for photos without camera data, made for clean to
// clearly grainy pictures; at a high ISO speed the band's preset. Both have to
// gain on this grain, as does a preset that turns the noise reduction up. The
// presets are calibrated to do no visible harm to any camera's file of their
// band (bench/CalibrationCases.h), so the stronger settings are a preset away.
constexpr double kMinimumLowBandGainDb = 2.0;  // 3.76 dB measured (Unknown ISO)
constexpr double kMinimumHighIsoGainDb = 1.0;  // 1.81 dB measured (ISO 12800)
constexpr double kMinimumPresetGainDb = 4.0;  // 6.9 dB measured

TEST_F(RoadTest, NoiseReductionBringsANoisyPhotoCloserToTheCleanScene) {
    const Scene clean = Scene::make(192, 144);
    const Scene noisy = clean.noisy(0.05f, 7);
    writeScene(clean, in("clean.png"), 16);
    writeScene(noisy, in("noisy.png"), 16);
    writeScene(noisy, in("night.jpg"), 8, kCameraTags, {{"Exif:PhotographicSensitivity", 12800}});
    writeUserPreset("Road Denoise", {{"VXDenoiseGroup",
                                      {{"VXDenoiseEffect_Amount", 60.f},
                                       {"VXDenoiseCoarseEffect_Amount", 40.f},
                                       {"VXRawDenoiseColorEffect_AmountColor", 50.f}}}});
    const Picture source = readPicture(in("noisy.png"));
    const Picture reference = readPicture(in("clean.png"));
    const double before = psnr(source.pixels, reference.pixels);
    const double beforeJpeg = psnr(readPicture(in("night.jpg")).pixels, reference.pixels);

    Outcome automatic = batch({in("noisy.png"), in("night.jpg")});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    const Picture lowBand = readPicture(out() / "noisy.png");
    ASSERT_EQ(lowBand.pixels.size(), reference.pixels.size());
    const double lowBandGain = psnr(lowBand.pixels, reference.pixels) - before;
    const double highIsoGain = psnr(readPicture(out() / "night.jpg").pixels, reference.pixels) - beforeJpeg;

    // Over the automatic result, which a second run replaces only when asked.
    Outcome named = batch({in("noisy.png")}, {"--preset", "Road Denoise", "--overwrite"});
    ASSERT_EQ(named.status, 0) << named.err;
    const double presetGain = psnr(readPicture(out() / "noisy.png").pixels, reference.pixels) - before;
    std::cout << "PSNR " << before << " dB noisy; gain " << lowBandGain << " dB automatic without ISO, "
              << highIsoGain << " dB automatic at ISO 12800 (JPEG, " << beforeJpeg << " dB noisy), " << presetGain
              << " dB with the noise-reduction preset\n";
    EXPECT_GE(lowBandGain, kMinimumLowBandGainDb);
    EXPECT_GE(highIsoGain, kMinimumHighIsoGainDb);
    EXPECT_GE(presetGain, kMinimumPresetGainDb);
}

// The scene linearised, as a camera's sites would have measured it.
vx::test::LinearImage linearScene(const Scene& scene) {
    vx::test::LinearImage linear{scene.width, scene.height, std::vector<float>(scene.rgb.size())};
    for (std::size_t k = 0; k < scene.rgb.size(); ++k) {
        const float v = scene.rgb[k];
        linear.rgb[k] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
    return linear;
}

// A camera RAW file is cleaned by the RAW group's preset of its ISO speed:
// one noisy DNG tagged ISO 200 and again ISO 12800 comes out differently, the
// higher tag cleaned more strongly and closer to the clean DNG's development
// (the RAW development without noise reduction). A preset named on the command
// line resolves in the RAW group too: "ISO 12800" on the ISO 200 file gives
// what the ISO 12800 tag proposes.
constexpr double kMinimumRawIsoStepDb = 1.0;

TEST_F(RoadTest, ARawFileGetsTheRawPresetOfItsIsoSpeedOrOfItsName) {
    const auto linear = linearScene(Scene::make(192, 144));
    vx::test::DngSpec spec;
    ASSERT_TRUE(vx::test::writeDng(in("clean.dng").string(), linear, spec));
    spec.noise = vx::test::SensorNoise{8.0, 4.0, 7};
    ASSERT_TRUE(vx::test::writeDng(in("low.dng").string(), linear, spec));
    spec.iso = 12800;
    ASSERT_TRUE(vx::test::writeDng(in("high.dng").string(), linear, spec));
    // Only the user's group holds it: every other slider of the layer goes back to its default.
    writeUserPreset("Road Untouched", {{"VXDetailsGroup", {{"VXDetailsEffect_Amount", 0.f}}}});

    Outcome untouched = batch({in("clean.dng"), in("low.dng")}, {"--preset", "Road Untouched"});
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    fs::rename(out(), root / "untouched");
    Outcome automatic = batch({in("low.dng"), in("high.dng")});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    fs::rename(out(), root / "automatic");
    Outcome named = batch({in("low.dng")}, {"--preset", "ISO 12800"});
    ASSERT_EQ(named.status, 0) << named.err;

    const Picture reference = readPicture(root / "untouched" / "clean.tif");
    const Picture noisy = readPicture(root / "untouched" / "low.tif");
    const Picture low = readPicture(root / "automatic" / "low.tif");
    const Picture high = readPicture(root / "automatic" / "high.tif");
    const Picture byName = readPicture(out() / "low.tif");
    ASSERT_FALSE(reference.pixels.empty());
    for (const Picture* p : {&noisy, &low, &high, &byName}) ASSERT_EQ(p->pixels.size(), reference.pixels.size());
    const double before = psnr(noisy.pixels, reference.pixels);
    const double lowPsnr = psnr(low.pixels, reference.pixels), highPsnr = psnr(high.pixels, reference.pixels);
    std::cout << "RAW PSNR against the clean development: " << before << " dB untouched, " << lowPsnr
              << " dB tagged ISO 200, " << highPsnr << " dB tagged ISO 12800\n";
    EXPECT_GT(meanAbsoluteDifference(low.pixels, high.pixels), 0.001) << "both tags got the same preset";
    EXPECT_GE(highPsnr - lowPsnr, kMinimumRawIsoStepDb);
    EXPECT_GT(highPsnr, before + kMinimumRawIsoStepDb) << "the RAW layer's noise reduction never ran";
    EXPECT_GT(meanAbsoluteDifference(byName.pixels, noisy.pixels), 0.001) << "the named preset reached no slider";
    EXPECT_LT(meanAbsoluteDifference(byName.pixels, high.pixels), 1e-6)
        << "\"ISO 12800\" resolved outside the RAW group";
}

// An 8-bit result is the 16-bit one to the nearest level: cutting would make
// it half a level darker on average.
TEST_F(RoadTest, EightAndSixteenBitResultsOfOnePhotoHaveTheSameMean) {
    const Scene scene = Scene::make(192, 144).noisy(0.03f, 5);
    writeScene(scene, in("photo.png"), 16);
    Outcome deep = batch({in("photo.png")}, {"--depth", "16"});
    ASSERT_EQ(deep.status, 0) << deep.err;
    fs::rename(out(), root / "deep");
    Outcome shallow = batch({in("photo.png")}, {"--depth", "8"});
    ASSERT_EQ(shallow.status, 0) << shallow.err;
    const Picture p16 = readPicture(root / "deep" / "photo.png"), p8 = readPicture(out() / "photo.png");
    ASSERT_EQ(p16.bits, 16);
    ASSERT_EQ(p8.bits, 8);
    ASSERT_EQ(p8.pixels.size(), p16.pixels.size());
    double mean8 = 0, mean16 = 0, worst = 0;
    for (std::size_t k = 0; k < p8.pixels.size(); ++k) {
        mean8 += p8.pixels[k] * 255.0;
        mean16 += p16.pixels[k] * 255.0;
        worst = std::max(worst, std::abs(double(p8.pixels[k]) - p16.pixels[k]) * 255.0);
    }
    mean8 /= double(p8.pixels.size());
    mean16 /= double(p16.pixels.size());
    std::cout << "mean " << mean8 << " (8 bits) and " << mean16 << " (16 bits) in 8-bit levels\n";
    EXPECT_NEAR(mean8, mean16, 0.2);
    EXPECT_LE(worst, 0.51) << "every sample is the nearest 8-bit level";
}

TEST_F(RoadTest, ADamagedFileAmongGoodOnesIsNamedAndTheOthersAreWritten) {
    const Scene scene = Scene::make(96, 64);
    writeScene(scene, in("first.png"), 8);
    writeScene(scene, in("last.jpg"), 8);
    // The first half of a JPEG: its header promises pixels that never come.
    writeScene(scene, in("whole.jpg"), 8);
    const std::string bytes = readText(in("whole.jpg"));
    std::ofstream(in("broken.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(in("notes.jpg")) << "not an image at all\n";

    Outcome r = batch({in("first.png"), in("broken.jpg"), in("notes.jpg"), in("missing.tif"), in("last.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(out() / "first.png"));
    EXPECT_TRUE(fs::exists(out() / "last.jpg"));
    EXPECT_FALSE(fs::exists(out() / "notes.jpg"));
    EXPECT_FALSE(fs::exists(out() / "missing.tif"));
    const auto errors = lines(r.err);
    ASSERT_GE(errors.size(), 2u) << r.err;
    // One line per failed file, naming it.
    EXPECT_LE(errors.size(), 3u) << r.err;
    int named = 0;
    for (const auto& line : errors) {
        EXPECT_EQ(line.find("first.png"), std::string::npos) << line;
        EXPECT_EQ(line.find("last.jpg"), std::string::npos) << line;
        named += line.find("notes.jpg") != std::string::npos || line.find("missing.tif") != std::string::npos ||
                 line.find("broken.jpg") != std::string::npos;
    }
    EXPECT_EQ(named, int(errors.size()));
    // Nothing half-written is left behind in the output folder.
    for (const auto& entry : fs::directory_iterator(out()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Camera RAW files whose picture data are missing or cut short, among sound
// ones of the same layouts: each is named with the reason and nothing is
// written for it; the sound ones are written; the run ends with status 1.
TEST_F(RoadTest, RawFilesWhosePictureDataAreCutShortAreNamedAndTheOthersWritten) {
    std::vector<std::string> files, refused;
    for (const auto& f : vx::test::soundRawFiles()) {
        ASSERT_TRUE(vx::test::writeBytes(in(f.name), f.bytes).ok());
        files.push_back(in(f.name));
    }
    for (const auto& f : vx::test::cutShortRawFiles()) {
        ASSERT_TRUE(vx::test::writeBytes(in(f.name), f.bytes).ok());
        files.push_back(in(f.name));
        refused.push_back(in(f.name));
    }
    Outcome r = batch(files);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(fs::exists(out() / "tiles.tif")) << r.err;
    EXPECT_TRUE(fs::exists(out() / "sound.tif")) << r.err;
    for (const std::string& file : refused) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(fs::exists(out() / (fs::path(file).stem().string() + ".tif")));
        EXPECT_NE(r.err.find("quenara: " + file + ": " + vx::kRawDataCutShortText + "\n"), std::string::npos) << r.err;
    }
}

TEST_F(RoadTest, ANamedPresetChangesTheResultAndAnUnknownNameIsRefused) {
    const Scene scene = Scene::make(128, 96).noisy(0.03f, 3);
    writeScene(scene, in("photo.png"), 8);
    writeUserPreset("Road Crisp", {{"VXStructureAndDetailsGroup", {{"VXStructureEffect_LStructureAmountGlobal", 100.f}}}});

    Outcome listed = quenara({"--list-presets"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Built-in groups first, then the user's.
    const auto names = lines(listed.out);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ISO 400") << listed.out;
    EXPECT_EQ(names.back(), "Road Crisp") << listed.out;

    Outcome automatic = batch({in("photo.png")});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    fs::rename(out() / "photo.png", root / "automatic.png");
    Outcome named = batch({in("photo.png")}, {"--preset", "Road Crisp"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_GT(meanAbsoluteDifference(readPicture(out() / "photo.png").pixels, readPicture(root / "automatic.png").pixels),
              0.002);

    fs::remove_all(out());
    Outcome unknown = batch({in("photo.png")}, {"--preset", "No Such Preset"});
    EXPECT_EQ(unknown.status, 2);
    ASSERT_EQ(lines(unknown.err).size(), 1u) << unknown.err;
    EXPECT_NE(unknown.err.find("\"No Such Preset\""), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(out() / "photo.png"));
}

TEST_F(RoadTest, ResultsNeverReplaceTheirSourceOrEachOther) {
    const Scene scene = Scene::make(64, 48);
    writeScene(scene, in("same.jpg"), 8);
    writeScene(scene, in("same.png"), 8);
    const std::string original = readText(in("same.jpg"));
    // Into the sources' own folder: same.jpg would be written over itself,
    // and the result of same.png over the source same.jpg.
    Outcome r = quenara({"--batch", "-o", (root / "in").string(), "--format", "jpeg", in("same.jpg"), in("same.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(readText(in("same.jpg")) == original) << "a source was written over";
    EXPECT_EQ(lines(r.err).size(), 2u) << r.err;
    // Two sources of one name into one folder: the second is refused, not written over the first.
    fs::remove(in("same.jpg"));
    writeScene(scene, in("same.jpg"), 8);
    r = batch({in("same.jpg"), in("same.png")}, {"--format", "tiff"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(out() / "same.tif"));
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("same.png"), std::string::npos) << r.err;
}

TEST_F(RoadTest, BadArgumentsExitWithTwoAndHelpDescribesTheBatchMode) {
    const Scene scene = Scene::make(64, 48);
    writeScene(scene, in("a.png"), 8);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--batch", in("a.png")},
             {"--batch", "-o", out().string()},
             {"--batch", "-o", out().string(), "--format", "gif", in("a.png")},
             {"--batch", "-o", out().string(), "--format", "jpeg", "--depth", "16", in("a.png")},
             {"--batch", "-o", out().string(), "--colour", in("a.png")}}) {
        Outcome r = quenara(args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(out() / "a.png"));
    Outcome help = quenara({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("quenara --batch"), std::string::npos);
    EXPECT_NE(help.out.find("--preset NAME"), std::string::npos);
}

}  // namespace

namespace {

using namespace road;

// Writes that cannot be made and files the run did not write: the batch names
// each failed file with its reason, keeps every earlier file and goes on.
class RoadWritesTest : public RoadTest {};

TEST_F(RoadWritesTest, OnAFullDiskEachFormatFailsByNameKeepsTheEarlierFileAndTheRunGoesOn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full disk for the program needs a small tmpfs, and mounting one needs root (as CI runs); "
                        "the writer's failures are covered in test_platform's FullDisk test without it";
    const Scene scene = Scene::make(256, 192).noisy(0.2f, 5);
    // The JPEG first: the rest of the run shows the process outlived its failure.
    const std::vector<std::string> names = {"b.jpg", "a.png", "c.tif"};
    for (const auto& name : names) writeScene(scene, in(name), 8);
    fixtures::FullDisk disk(out());
    ASSERT_TRUE(disk.mounted()) << "root could not mount a tmpfs";
    for (const auto& name : names) std::ofstream(out() / name) << "earlier " << name;
    disk.fill();

    std::vector<std::string> sources;
    for (const auto& name : names) sources.push_back(in(name).string());
    Outcome r = batch(sources, {"--overwrite"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto errors = lines(r.err);
    ASSERT_EQ(errors.size(), names.size()) << r.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(errors[i].find(in(names[i]).string()), std::string::npos) << errors[i];
        EXPECT_NE(errors[i].find((out() / names[i]).string()), std::string::npos) << errors[i];
        EXPECT_NE(errors[i].find("the disk is full"), std::string::npos) << errors[i];
        EXPECT_EQ(readText(out() / names[i]), "earlier " + names[i]);
    }
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"a.png", "b.jpg", "c.tif"})) << "no temporary file is left";
}

TEST_F(RoadWritesTest, AnExistingFileTheRunDidNotWriteIsKeptUnlessOverwriteIsGiven) {
    const Scene scene = Scene::make(64, 48);
    writeScene(scene, in("IMG_1.png"), 8);
    writeScene(scene, in("other.png"), 8);
    // The camera's own JPEG beside the photo, not a source of this run.
    std::ofstream(in("IMG_1.jpg")) << "the camera's JPEG";
    fs::create_directories(out());
    std::ofstream(out() / "other.png") << "an earlier result";

    Outcome intoSources = quenara({"--batch", "-o", (root / "in").string(), "--format", "jpeg", in("IMG_1.png")});
    EXPECT_EQ(intoSources.status, 1);
    ASSERT_EQ(lines(intoSources.err).size(), 1u) << intoSources.err;
    EXPECT_NE(intoSources.err.find("IMG_1.jpg already exists"), std::string::npos) << intoSources.err;
    EXPECT_EQ(readText(in("IMG_1.jpg")), "the camera's JPEG");

    Outcome kept = batch({in("IMG_1.png"), in("other.png")});
    EXPECT_EQ(kept.status, 1);
    ASSERT_EQ(lines(kept.err).size(), 1u) << kept.err;
    EXPECT_NE(kept.err.find((out() / "other.png").string() + " already exists"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--overwrite"), std::string::npos) << "the way to replace it is named";
    EXPECT_EQ(readText(out() / "other.png"), "an earlier result");
    EXPECT_TRUE(fs::exists(out() / "IMG_1.png"));

    // Asked for, both are replaced by this run's results.
    Outcome replaced = batch({in("IMG_1.png"), in("other.png")}, {"--overwrite"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(readPicture(out() / "other.png").width, 64);
}

// Two runs at once into one folder, without --overwrite: each result's name
// is written by exactly one of them (the rename that puts a result in place
// refuses a taken name), and the other run says that it already exists.
TEST_F(RoadWritesTest, TwoRunsIntoOneFolderWriteEachNameOnce) {
    const Scene scene = Scene::make(48, 32);
    constexpr std::size_t kFiles = 50;
    std::vector<std::string> args = {QUENARA_BINARY, "--batch", "--progress", "-o", out().string()};
    for (std::size_t i = 0; i < kFiles; ++i) {
        writeScene(scene, in("p" + std::to_string(i) + ".png"), 8);
        args.push_back(in("p" + std::to_string(i) + ".png").string());
    }
    const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", (root / "xdg").string()},
                                                    {"XDG_CACHE_HOME", (root / "xdg" / "cache").string()},
                                                    {"QUENARA_RESOURCES", (root / "res").string()}};
    Outcome runs[2];
    {
        std::vector<std::thread> threads;
        for (int r = 0; r < 2; ++r) {
            const fs::path scratch = root / ("run" + std::to_string(r));
            fs::create_directories(scratch);
            threads.emplace_back([&, r, scratch] { runs[r] = runProcess(args, env, scratch); });
        }
        for (auto& t : threads) t.join();
    }
    std::set<std::string> written[2];
    std::size_t refused[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        for (const auto& line : lines(runs[r].out)) {
            const auto arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const std::string target = line.substr(arrow + 4, line.find("  ", arrow + 4) - arrow - 4);
            EXPECT_TRUE(written[r].insert(fs::path(target).filename().string()).second) << line;
        }
        for (const auto& line : lines(runs[r].err)) {
            if (line.find(" already exists (--overwrite replaces it)") != std::string::npos)
                ++refused[r];
            else
                ADD_FAILURE() << "run " << r << ": " << line;
        }
        EXPECT_EQ(written[r].size() + refused[r], kFiles) << "run " << r << " accounts for every file";
        EXPECT_EQ(runs[r].status, refused[r] ? 1 : 0) << runs[r].err;
    }
    std::vector<std::string> both;
    std::set_intersection(written[0].begin(), written[0].end(), written[1].begin(), written[1].end(),
                          std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " names written by both runs, the first " << both.front();
    EXPECT_EQ(written[0].size() + written[1].size(), kFiles);
    std::printf(
        "two runs of %zu files into one folder: the first wrote %zu and found %zu taken, the second wrote "
        "%zu and found %zu taken\n",
        kFiles, written[0].size(), refused[0], written[1].size(), refused[1]);
    std::size_t results = 0;
    for (const auto& entry : fs::directory_iterator(out())) {
        ++results;
        EXPECT_EQ(readPicture(entry.path()).width, 48) << entry.path() << " is a whole picture";
    }
    EXPECT_EQ(results, kFiles) << "no temporary file is left";
}

// A run killed between the write of a result and its rename leaves the whole
// result under a hidden temporary name; the next run writing into the folder
// removes it, and leaves a temporary file whose process still runs.
TEST_F(RoadWritesTest, TheNextRunRemovesTheTemporaryFileOfAKilledOne) {
    writeScene(Scene::make(48, 32), in("a.png"), 8);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    int status = 0;
    ::waitpid(ended, &status, 0);
    fs::create_directories(out());
    const std::string killed = ".b.png.vx" + std::to_string(ended) + ".Ab12Cd", running = ".c.png.vx1.Ab12Cd";
    std::ofstream(out() / killed) << "a whole result that never got its name";
    std::ofstream(out() / running) << "a result under way";
    Outcome r = batch({in("a.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{running, "a.png"}));
}

TEST_F(RoadWritesTest, FoldersAndFilesThatCannotBeUsedAreNamedWithoutACrash) {
    const Scene scene = Scene::make(64, 48);
    writeScene(scene, in("a.png"), 8);
    fs::create_directories(in("album.png"));
    std::ofstream(in("locked.png")) << "bytes";
    fs::permissions(in("locked.png"), fs::perms::none);
    fs::create_directories(root / "closed");
    fs::permissions(root / "closed", fs::perms::none);
    const bool root_user = ::geteuid() == 0;

    // Output folders: under a file, through a link that leads to itself (the
    // case that took the program down, and one root meets too), and one that
    // cannot be entered.
    fs::create_symlink(root / "loop", root / "loop");
    struct {
        fs::path folder;
        const char* says;
    } folders[] = {{in("a.png") / "sub", "a part of the path is not a folder"},
                   {root / "loop" / "sub", "symbolic links"},
                   {root / "closed" / "sub", "permission denied"}};
    for (const auto& f : folders) {
        if (root_user && f.folder.parent_path() == root / "closed") continue;  // root enters any folder
        Outcome r = quenara({"--batch", "-o", f.folder.string(), in("a.png")});
        EXPECT_EQ(r.status, 2) << f.folder << ": " << r.err;
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(f.folder.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
    }

    // Sources: each failure is named for what it is; the good file is written.
    std::vector<std::string> files = {in("missing.png"), in("album.png"), in("a.png")};
    if (!root_user) files.push_back(in("locked.png"));
    Outcome r = batch(files);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(out() / "a.png"));
    const auto errors = lines(r.err);
    ASSERT_EQ(errors.size(), files.size() - 1) << r.err;
    EXPECT_NE(errors[0].find("missing.png: there is no file of this name"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("album.png: it is a folder, not a file"), std::string::npos) << errors[1];
    if (!root_user) {
        EXPECT_NE(errors[2].find("locked.png: it cannot be read: permission denied"), std::string::npos) << errors[2];
    }

    // An empty argument, as a script's unset variable gives.
    Outcome empty = quenara({""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("an empty argument names no file"), std::string::npos) << empty.err;
    fs::permissions(root / "closed", fs::perms::owner_all);
}

}  // namespace
