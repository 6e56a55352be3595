// Calibrates the factory presets on camera noise and writes the table the
// preset generator reads:
//   calibrate_presets [--threads N] [--testdata DIR] [--keep TABLE] [--raw] OUTPUT.plist
//
// Every standard preset serves an ISO band (kBands). Its cases are crops of
// the test photographs (two photos and three textures, crops of several
// sizes) as each sensor of the spread (NoiseModel.h) writes them at the
// band's typical ISO, the phone at the band's Apple ISO; the preset for
// photographs without an ISO speed is calibrated on files without camera
// data, clean to moderately noisy (Gaussian σ 4, 8 and 12 grey levels).
//
// Search: a grid over Fine, Coarse and the colour amount (Primary too for RAW),
// then coordinate descent with shrinking steps (8, 4, 2, 1) over every
// noise-reduction slider (Structure and Details stay neutral: parameterList), maximising
// the mean PSNR of the band's cases against the clean crops, from the quieter
// band's result (a new layer's values for the first). A setting counts only
// when it keeps both guards on every case:
//   - no case comes out below its untouched input's PSNR;
//   - on the textures, SSIM stays at least the untouched input's (to 1e-4).
// A step is taken when it gains more than kMinGain dB.
//
// The named looks of the "Presets" group are a band's result with changes of
// their own; a look's changes are scaled back until it keeps the guards of
// its band's cases. "Maximum" is calibrated on its own, noisier cases than
// the highest band, so it is stronger than "Extreme ISO" everywhere.
//
// A RAW render costs too much for the full search on every band: the RAW
// presets are --keep TABLE's values, scaled back until they keep the same
// guards on synthetic DNGs (the photograph and the brick texture, noise of
// the same sensors on their sites); --raw searches them like the standard
// ones instead.

#include "CalibrationCases.h"
#include "PresetRender.h"

#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "support/DngWriter.h"

#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace noise_model;
using namespace calibration;

#ifdef QUENARA_TESTDATA
const char* const kDefaultFolder = QUENARA_TESTDATA;
#else
const char* const kDefaultFolder = "../shared/testdata";
#endif

constexpr double kMinGain = 0.002;
// The texture guard compares SSIM to the precision the table records (SSIM ×
// 100 to two decimals). Compared to the last bit, it refused settings that
// gain a third of a dB on every other case because the grass texture's SSIM
// moved by a millionth, far below anything a measure of detail can mean.
constexpr double kSsimTolerance = 1e-4;

// --- Parameters ---

struct ParameterInfo {
    std::string group, identifier, name;
    int minValue, maxValue, defaultValue;
    bool searched;
};

constexpr const char* kStandardGroup = "VXDenoiseGroup";
constexpr const char* kRawGroup = "VXRawDenoiseGroup";
constexpr const char* kStructureGroup = "VXStructureAndDetailsGroup";
constexpr const char* kDetailsGroup = "VXDetailsGroup";

// Every parameter a preset lists, in the order the search visits them (the
// strongest first). The search leaves the Structure and Details groups at
// their neutral defaults: the calibration crops are 112 to 224 pixels wide,
// while Structure's base reaches 61 to 110 pixels (on a crop nearly the whole
// picture, so lowering it there acts as a blur that seems to denoise, and on a
// whole photograph only flattens its local contrast) and the Details radius
// grows with the photograph's width (on a crop it is below one pixel and the
// slider does nothing). Neither can be measured on crops, so the presets that
// are proposed from the ISO speed keep them neutral; the named looks set them.
std::vector<ParameterInfo> parameterList(bool raw) {
    const std::string nr = raw ? kRawGroup : kStandardGroup;
    std::vector<ParameterInfo> list;
    if (raw) list.push_back({nr, "VXRawDenoiseEffect_AmountLuma", "Primary", 0, 100, 0, true});
    list.insert(list.end(), {
                                {nr, "VXDenoiseEffect_Amount", "Fine", 0, 100, 0, true},
                                {nr, "VXDenoiseCoarseEffect_Amount", "Coarse", 0, 100, 0, true},
                                {nr, "VXRawDenoiseColorEffect_AmountColor", "Amount", 0, 100, 0, true},
                                {nr, "VXRawDenoiseColorEffect_Smooth", "Smooth", 0, 100, 0, true},
                                {nr, "VXSmoothAreaEffect_Amount", "Area", 0, 100, 0, true},
                                {nr, "VXSmoothAreaEffect_Strength", "Strength", 0, 100, 50, false},
                                {kStructureGroup, "VXStructureEffect_LStructureAmountGlobal", "Amount", 0, 100, 50, false},
                                {kStructureGroup, "VXStructureEffect_LStructureR", "Radius", 0, 100, 50, false},
                                {kStructureGroup, "VXStructureEffect_LStructureHP", "Protection", 0, 100, 0, false},
                                {kDetailsGroup, "VXDetailsEffect_Amount", "Amount", -100, 100, 0, false},
                                {kDetailsGroup, "VXDetailsEffect_HProtect", "Protection", 0, 100, 0, false},
                                {kDetailsGroup, "VXDetailsEffect_Masking", "Masking", 0, 100, 35, false},
                            });
    // Names, ranges and defaults as the catalogue has them.
    preset_render::registerCatalogue();
    auto layer = raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer();
    for (auto& info : list)
        for (const auto& group : layer->groups())
            if (group->identifier() == info.group)
                for (const auto& p : group->parameters())
                    if (p->identifier() == info.identifier) {
                        info.name = p->name();
                        info.minValue = int(p->minValue());
                        info.maxValue = int(p->maxValue());
                        info.defaultValue = int(p->defaultValue());
                    }
    return list;
}

using Setting = std::map<std::string, int>;  // identifier → value; absent: the default

int valueOf(const Setting& s, const ParameterInfo& info) {
    const auto found = s.find(info.identifier);
    return found != s.end() ? found->second : info.defaultValue;
}

VXPresetParameterMap parameterMap(const std::vector<ParameterInfo>& list, const Setting& setting) {
    VXPresetParameterMap map;
    for (const auto& info : list) {
        auto p = VXParameter::parameterWithName(info.name, float(info.minValue), float(info.maxValue),
                                                float(info.defaultValue), info.identifier);
        p->setValue(float(valueOf(setting, info)));
        map[info.group][info.identifier] = std::move(p);
    }
    return map;
}

// --- Cases ---

struct Case {
    std::string photo, source;  // source: the sensor and ISO, or the σ
    bool texture;
    int width, height;
    std::shared_ptr<VXImage> noisy;
    std::vector<float> clean;
    double untouchedPSNR = 0, untouchedSSIM = 0;
};

void measureUntouched(Case& c) {
    const auto noisy = preset_render::rgbFromImage(*c.noisy);
    c.untouchedPSNR = psnr(noisy, c.clean);
    c.untouchedSSIM = ssim(noisy, c.clean, c.width, c.height);
}

std::vector<Case> standardCases(const std::vector<Photo>& photos, const Band& band) {
    std::vector<Case> cases;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        for (const auto& [source, noisy] : noisyFiles(photo, i, band)) {
            Case c{photo.name, source, photo.texture, photo.image.width, photo.image.height,
                   preset_render::imageFromRGB(noisy.rgb, noisy.width, noisy.height), photo.image.rgb};
            measureUntouched(c);
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::shared_ptr<VXImage> decodeDng(const vx::test::LinearImage& image, const vx::test::DngSpec& spec) {
    auto bytes = vx::test::dngBytes(image, spec);
    if (!bytes) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(std::move(*bytes)));
}

// Synthetic DNGs of the photographs with the same sensors' noise on their
// sites; the clean reference is the noiseless DNG developed by a new RAW layer.
std::vector<Case> rawCases(const std::vector<Photo>& photos, const Band& band) {
    std::vector<Case> cases;
    if (band.noise != Noise::Camera) return cases;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        vx::test::LinearImage linear{photo.image.width, photo.image.height, {}};
        linear.rgb.resize(photo.image.rgb.size());
        for (std::size_t k = 0; k < photo.image.rgb.size(); ++k) linear.rgb[k] = float(srgbToLinear(photo.image.rgb[k]));
        for (std::size_t k = 0; k < sensors().size(); ++k) {
            const Sensor& sensor = sensors()[k];
            const double iso = sensor.apple ? band.phoneISO : band.iso;
            vx::test::DngSpec spec;
            spec.blackLevel = kDngBlack;
            spec.whiteLevel = kDngWhite;
            spec.iso = std::uint16_t(std::min(iso, 65535.0));
            if (sensor.apple) {
                spec.make = "Apple";
                spec.model = "Synthetic Phone";
            }
            auto clean = decodeDng(linear, spec);
            const double gain = dngGain(sensor, iso);
            spec.noise = vx::test::SensorNoise{gain, sensor.readNoiseElectrons * gain, seedOf(band.presetName, i, k)};
            auto noisy = decodeDng(linear, spec);
            if (!clean || !noisy) continue;
            auto developed = preset_render::render(clean, {});
            auto untouched = preset_render::render(noisy, {});
            if (!developed || !untouched) continue;
            Case c{photo.name, std::string(sensor.name) + " ISO " + std::to_string(int(iso)), photo.texture,
                   int(developed->imageWidth()), int(developed->imageHeight()), noisy,
                   preset_render::rgbFromImage(*developed)};
            const auto u = preset_render::rgbFromImage(*untouched);
            c.untouchedPSNR = psnr(u, c.clean);
            c.untouchedSSIM = ssim(u, c.clean, c.width, c.height);
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// --- Evaluation and search ---

struct CaseScore {
    double psnr = 0, ssim = 0;
};

struct Score {
    double meanPSNR = -1e9;
    bool valid = false;
    std::vector<CaseScore> cases;
};

class Evaluator {
public:
    Evaluator(const std::vector<Case>& cases, const std::vector<ParameterInfo>& list) : cases_(cases), list_(list) {}

    Score score(const Setting& setting) {
        Setting key;
        for (const auto& info : list_) key[info.identifier] = valueOf(setting, info);
        if (auto found = cache_.find(key); found != cache_.end()) return found->second;
        Score s;
        s.meanPSNR = 0;
        s.valid = true;
        const VXPresetParameterMap map = parameterMap(list_, key);
        for (const auto& c : cases_) {
            auto out = preset_render::render(c.noisy, map);
            CaseScore cs;
            if (out) {
                const auto rgb = preset_render::rgbFromImage(*out);
                cs = {psnr(rgb, c.clean), ssim(rgb, c.clean, c.width, c.height)};
            }
            s.cases.push_back(cs);
            s.meanPSNR += cs.psnr / double(cases_.size());
            if (cs.psnr < c.untouchedPSNR - 1e-9) s.valid = false;
            if (c.texture && cs.ssim < c.untouchedSSIM - kSsimTolerance) s.valid = false;
        }
        ++evaluations_;
        cache_[key] = s;
        return s;
    }
    int evaluations() const { return evaluations_; }
    double untouchedMean() const {
        double sum = 0;
        for (const auto& c : cases_) sum += c.untouchedPSNR;
        return cases_.empty() ? 0 : sum / double(cases_.size());
    }

private:
    const std::vector<Case>& cases_;
    const std::vector<ParameterInfo>& list_;
    std::map<Setting, Score> cache_;
    int evaluations_ = 0;
};

// The guard makes the feasible settings a narrow region: on the quietest case
// of a band (the grass texture from a full-frame sensor) Fine or
// Coarse alone lowers the PSNR by a thousandth of a dB from a few units up,
// while the same amounts beside a little colour noise reduction keep it. One
// slider at a time never gets there from zero, so the descent starts from the
// best setting of a grid over the luminance sliders and the colour amount.
Setting gridStart(Evaluator& evaluator, const std::vector<ParameterInfo>& list, Setting current, Score& best) {
    const std::map<std::string, std::vector<int>> grid = {
        {"VXRawDenoiseEffect_AmountLuma", {0, 10, 25, 50}},
        {"VXDenoiseEffect_Amount", {0, 3, 5, 7, 9, 11, 13, 16, 20}},
        {"VXDenoiseCoarseEffect_Amount", {0, 3, 6, 9, 12}},
        {"VXRawDenoiseColorEffect_AmountColor", {0, 10, 25}},
    };
    std::vector<std::pair<std::string, std::vector<int>>> axes;
    for (const auto& info : list)
        if (auto g = grid.find(info.identifier); info.searched && g != grid.end()) axes.emplace_back(*g);
    std::vector<std::size_t> index(axes.size(), 0);
    while (true) {
        Setting candidate = current;
        for (std::size_t a = 0; a < axes.size(); ++a) candidate[axes[a].first] = axes[a].second[index[a]];
        const Score s = evaluator.score(candidate);
        if (s.valid && s.meanPSNR > best.meanPSNR) {
            best = s;
            current = candidate;
        }
        std::size_t a = 0;
        while (a < axes.size() && ++index[a] == axes[a].second.size()) index[a++] = 0;
        if (a == axes.size()) break;
    }
    return current;
}

Setting search(Evaluator& evaluator, const std::vector<ParameterInfo>& list, Setting current) {
    Score best = evaluator.score(current);
    if (!best.valid) {
        current.clear();  // a new layer: the untouched input, which keeps every guard
        best = evaluator.score(current);
    }
    current = gridStart(evaluator, list, current, best);
    // The noise of the bands sits between 1 and 13 grey levels, which the
    // sliders reach below about 30; steps of 24 jumped over the whole range.
    for (int step : {8, 4, 2, 1}) {
        for (int pass = 0; pass < 3; ++pass) {
            bool moved = false;
            for (const auto& info : list) {
                if (!info.searched) continue;
                for (int direction : {+1, -1}) {
                    bool improved = true;
                    while (improved) {
                        improved = false;
                        const int v = valueOf(current, info) + direction * step;
                        if (v < info.minValue || v > info.maxValue) break;
                        Setting candidate = current;
                        candidate[info.identifier] = v;
                        const Score s = evaluator.score(candidate);
                        if (s.valid && s.meanPSNR > best.meanPSNR + kMinGain) {
                            current = candidate;
                            best = s;
                            improved = moved = true;
                        }
                    }
                }
            }
            if (!moved) break;
        }
    }
    return current;
}

// --- Table ---

vx::Value rounded(double v) { return vx::Value(std::round(v * 100.0) / 100.0); }

vx::Dictionary parametersValue(const std::vector<ParameterInfo>& list, const Setting& setting) {
    vx::Dictionary groups;
    std::map<std::string, vx::Dictionary> byGroup;
    for (const auto& info : list)
        byGroup[info.group].set(info.identifier, vx::Dictionary{{"Name", info.name},
                                                                {"MinValue", info.minValue},
                                                                {"MaxValue", info.maxValue},
                                                                {"DefaultValue", info.defaultValue},
                                                                {"Value", valueOf(setting, info)}});
    for (auto& [group, entries] : byGroup) groups.set(group, std::move(entries));
    return groups;
}

vx::Value calibrationValue(const std::vector<Case>& cases, const Score& preset) {
    vx::Array list;
    double untouched = 0;
    for (std::size_t i = 0; i < cases.size() && i < preset.cases.size(); ++i) {
        untouched += cases[i].untouchedPSNR / double(cases.size());
        list.emplace_back(vx::Dictionary{{"Photo", cases[i].photo},
                                         {"Noise", cases[i].source},
                                         {"UntouchedPSNR", rounded(cases[i].untouchedPSNR)},
                                         {"PresetPSNR", rounded(preset.cases[i].psnr)},
                                         {"UntouchedSSIM", rounded(cases[i].untouchedSSIM * 100.0)},
                                         {"PresetSSIM", rounded(preset.cases[i].ssim * 100.0)}});
    }
    return vx::Dictionary{{"UntouchedPSNR", rounded(untouched)},
                          {"PresetPSNR", rounded(preset.meanPSNR)},
                          {"Cases", std::move(list)}};
}

void printCases(const char* stack, const char* preset, const std::vector<Case>& cases, const Score& s) {
    for (std::size_t i = 0; i < cases.size() && i < s.cases.size(); ++i)
        std::printf("  %-4s %-12s %-14s %-22s untouched %6.2f dB  preset %6.2f dB  gain %+5.2f  SSIM %.3f -> %.3f\n",
                    stack, preset, cases[i].photo.c_str(), cases[i].source.c_str(), cases[i].untouchedPSNR,
                    s.cases[i].psnr, s.cases[i].psnr - cases[i].untouchedPSNR, cases[i].untouchedSSIM,
                    s.cases[i].ssim);
}

std::string settingText(const Setting& s, const std::vector<ParameterInfo>& list) {
    std::string out;
    for (const auto& info : list)
        if (info.searched)
            out += (out.empty() ? "" : " ") + info.group.substr(2, 6) + "." + info.name + "=" +
                   std::to_string(valueOf(s, info));
    return out;
}

// The named looks: a band's calibrated setting (bandOfLook) with changes of their own.
struct Look {
    const char* name;
    const char* description;
    Setting changes;   // replaced values
    double fineScale;
};

const std::vector<Look>& looks() {
    static const std::vector<Look> all = {
        {"Natural", "Light noise reduction that keeps all the grain's texture.", {}, 0.7},
        {"Portrait", "Smooth skin and backgrounds, softer fine detail.",
         {{"VXSmoothAreaEffect_Amount", 40}, {"VXSmoothAreaEffect_Strength", 60}, {"VXDetailsEffect_Amount", -15}}, 1.0},
        {"Landscape", "Clean skies with crisp structure in foliage and rock.",
         {{"VXStructureEffect_LStructureAmountGlobal", 60}, {"VXDetailsEffect_Amount", 20},
          {"VXDetailsEffect_HProtect", 30}},
         1.0},
        {"Night", "Strong colour noise removal for dark scenes and artificial light.",
         {{"VXRawDenoiseColorEffect_AmountColor", 100}, {"VXRawDenoiseColorEffect_Smooth", 60}}, 1.0},
        {"Maximum", "The strongest noise reduction, for the noisiest photographs.", {}, 1.0},
    };
    return all;
}

// The look's setting with its changes taken a share t (0..1) of the way from
// the band's setting.
Setting lookSetting(const Look& look, const Setting& band, const std::vector<ParameterInfo>& list, double t) {
    Setting s = band;
    for (const auto& info : list) {
        const double from = valueOf(band, info);
        double to = from;
        if (auto c = look.changes.find(info.identifier); c != look.changes.end()) to = c->second;
        if (info.identifier == "VXDenoiseEffect_Amount") to = from * look.fineScale;
        s[info.identifier] = int(std::lround(from + (to - from) * t));
    }
    return s;
}

// --- Kept presets of an earlier table ---

struct Kept {
    vx::Value parameters, calibration, description;
};
std::map<std::string, Kept> keptGroup(const vx::Value& table, const char* groupName) {
    std::map<std::string, Kept> out;
    const vx::Value* groups = table.get("Groups");
    if (!groups || !groups->array()) return out;
    for (const auto& g : *groups->array()) {
        if (!g.get("Name") || g.get("Name")->toString() != groupName || !g.get("Presets")) continue;
        for (const auto& p : *g.get("Presets")->array())
            if (p.get("Name") && p.get("Parameters"))
                out[p.get("Name")->toString()] = {*p.get("Parameters"),
                                                  p.get("Calibration") ? *p.get("Calibration") : vx::Value(),
                                                  p.get("Description") ? *p.get("Description") : vx::Value()};
    }
    return out;
}

Setting settingFrom(const vx::Value& parameters) {
    Setting s;
    if (!parameters.dictionary()) return s;
    for (const auto& [group, entries] : *parameters.dictionary())
        if (entries.dictionary())
            for (const auto& [id, fields] : *entries.dictionary())
                if (const vx::Value* v = fields.get("Value")) s[id] = int(std::lround(v->toDouble()));
    return s;
}

int usage() {
    std::fprintf(stderr,
                 "usage: calibrate_presets [--threads N] [--testdata DIR] [--keep TABLE] [--raw] OUTPUT.plist\n"
                 "       calibrate_presets [--testdata DIR] --write-cases DIR\n"
                 "       calibrate_presets --score CLEAN RESULT [CLEAN RESULT ...]\n");
    return 2;
}

// The comparison cases of bench/peers_quality: the camera files of the bands
// from ISO 800 to 12800 and the files without camera data at σ 12, as the
// JPEGs a camera writes (ISO speed and maker in their camera data), with the
// clean crops as 16-bit PNGs:
//   DIR/clean/<photo>.png, DIR/<level>/<photo> <noise>.jpg
int writeCases(const std::vector<Photo>& photos, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder / "clean", ec);
    for (const Photo& photo : photos) {
        auto out = OIIO::ImageOutput::create((folder / "clean" / (photo.name)).string());
        OIIO::ImageSpec spec(photo.image.width, photo.image.height, 3, OIIO::TypeDesc::UINT16);
        if (!out || !out->open((folder / "clean" / photo.name).string(), spec) ||
            !out->write_image(OIIO::TypeDesc::FLOAT, photo.image.rgb.data()) || !out->close())
            return 1;
    }
    struct Level {
        const char* folder;
        const Band* band;
        std::vector<double> sigmas;
    };
    const Band noCameraData{"sigma 12", "", 0, 0, 0, 0, Noise::NoCameraData, 0, 0, {12}};
    const Level levels[] = {{"ISO 800", &bands()[1], {}}, {"ISO 3200", &bands()[2], {}},
                            {"ISO 12800", &bands()[3], {}}, {"no camera data sigma 12", &noCameraData, {}}};
    for (const Level& level : levels) {
        fs::create_directories(folder / level.folder, ec);
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const Photo& photo = photos[i];
            const std::string stem = fs::path(photo.name).stem().string();
            if (level.band->noise == Noise::NoCameraData) {
                const RGBImage noisy = gaussianFile(photo.image, 12, seedOf("peers", i, 0), false);
                if (!writeJpeg(noisy, (folder / level.folder / (stem + ".jpg")).string())) return 1;
                continue;
            }
            for (std::size_t k = 0; k < sensors().size(); ++k) {
                const Sensor& sensor = sensors()[k];
                const double iso = sensor.apple ? level.band->phoneISO : level.band->iso;
                const RGBImage noisy = cameraFile(photo.image, sensor, iso, seedOf("peers", i, k + 1), false);
                const std::string name = stem + " " + sensor.name + " ISO " + std::to_string(int(iso)) + ".jpg";
                if (!writeJpeg(noisy, (folder / level.folder / name).string(), 90, iso, sensor.apple ? "Apple" : "Camera"))
                    return 1;
            }
        }
    }
    return 0;
}

// Scores results against their clean images with the calibration's own
// measures, one line a pair: "PSNR SSIM", or "n/a" when an image cannot be
// read or the sizes differ. Every format the image library reads will do
// (the peers write 16-bit TIFFs).
int scorePairs(int count, char** pairs) {
    if (count == 0 || count % 2 != 0) return usage();
    for (int i = 0; i < count; i += 2) {
        const auto clean = readRGB(pairs[i]);
        const auto result = readRGB(pairs[i + 1]);
        if (!clean || !result || clean->width != result->width || clean->height != result->height) {
            std::printf("n/a\n");
            continue;
        }
        std::printf("%.4f %.5f\n", psnr(result->rgb, clean->rgb), ssim(result->rgb, clean->rgb, clean->width, clean->height));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--score") return scorePairs(argc - 2, argv + 2);
    int threads = 3;
    bool calibrateRaw = false;
    std::string folder = kDefaultFolder, output, keepPath, casesFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--testdata" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--keep" && i + 1 < argc)
            keepPath = argv[++i];
        else if (arg == "--threads" && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--write-cases" && i + 1 < argc)
            casesFolder = argv[++i];
        else if (arg == "--raw")
            calibrateRaw = true;
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (casesFolder.empty() && (output.empty() || (!calibrateRaw && keepPath.empty()))) return usage();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));

    vx::Value keptTable;
    if (!keepPath.empty()) {
        auto bytes = vx::FileSystem::readFile(keepPath);
        auto read = bytes ? vx::PropertyList::read(*bytes) : vx::Result<vx::Value>(bytes.error());
        if (!read) {
            std::fprintf(stderr, "calibrate_presets: %s: %s\n", keepPath.c_str(), read.error().toString().c_str());
            return 1;
        }
        keptTable = *read;
    }

    std::vector<Photo> photos;
    for (const CropSpec& spec : crops()) {
        auto photo = readCrop(folder, spec);
        if (!photo) {
            std::fprintf(stderr, "calibrate_presets: cannot read a %dx%d crop of %s\n", spec.w, spec.h,
                         (fs::path(folder) / spec.file).c_str());
            return 1;
        }
        photos.push_back(std::move(*photo));
    }
    if (!casesFolder.empty()) return writeCases(photos, casesFolder);

    const auto standardList = parameterList(false);
    const auto rawList = parameterList(true);
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };

    struct Result {
        Setting setting;
        vx::Value calibration;
    };
    // One stack: every band, then Maximum; each starts from the quieter result.
    auto calibrateStack = [&](bool raw) {
        const auto& list = raw ? rawList : standardList;
        std::map<std::string, Result> results;
        Setting previous;
        std::vector<const Band*> order;
        // The band without camera data first (it is the lightest), then by ISO.
        order.push_back(&bands().back());
        for (std::size_t b = 0; b + 1 < bands().size(); ++b) order.push_back(&bands()[b]);
        order.push_back(&maximumBand());
        for (const Band* band : order) {
            if (raw && band->noise != Noise::Camera) continue;
            const auto cases = raw ? rawCases(photos, *band) : standardCases(photos, *band);
            Evaluator evaluator(cases, list);
            const Setting start = band->noise == Noise::Camera && band != &bands().front() ? previous : Setting{};
            const Setting found = search(evaluator, list, start);
            const Score score = evaluator.score(found);
            std::printf("%-4s %-12s untouched %6.2f dB  preset %6.2f dB  gain %+5.2f  (%d settings, %.0f s)  %s\n",
                        raw ? "RAW" : "std", band->presetName, evaluator.untouchedMean(), score.meanPSNR,
                        score.meanPSNR - evaluator.untouchedMean(), evaluator.evaluations(), elapsed(),
                        settingText(found, list).c_str());
            printCases(raw ? "RAW" : "std", band->presetName, cases, score);
            std::fflush(stdout);
            results[band->presetName] = {found, calibrationValue(cases, score)};
            if (band->noise == Noise::Camera) previous = found;
        }
        return results;
    };

    std::map<std::string, Result> standard = calibrateStack(false);
    std::map<std::string, Result> raw;
    if (calibrateRaw) {
        raw = calibrateStack(true);
    } else {
        // The earlier RAW values, scaled back until they keep the guards on
        // DNGs of the photograph and a texture over the sensor spread (a RAW
        // render costs too much for a full search).
        const std::vector<Photo> rawPhotos = {photos[0], photos[2]};
        for (const auto& [name, kept] : keptGroup(keptTable, "Default RAW")) {
            const Band* band = bandNamed(name);
            const Setting setting = settingFrom(kept.parameters);
            if (!band) continue;
            const auto cases = rawCases(rawPhotos, *band);
            Evaluator evaluator(cases, rawList);
            Setting chosen;
            double share = 0;
            for (double t : {1.0, 0.75, 0.5, 0.35, 0.25, 0.15, 0.1, 0.05}) {
                Setting scaled;
                for (const auto& [id, v] : setting) {
                    const bool noiseReduction = id.rfind("VXRawDenoise", 0) == 0 || id.rfind("VXDenoise", 0) == 0 ||
                                                id == "VXSmoothAreaEffect_Amount";
                    scaled[id] = noiseReduction ? int(std::lround(v * t)) : v;
                }
                if (evaluator.score(scaled).valid) {
                    chosen = scaled;
                    share = t;
                    break;
                }
            }
            const Score score = evaluator.score(chosen);
            std::printf("RAW  %-12s untouched %6.2f dB  preset %6.2f dB  at %3.0f%% of the earlier values  %s\n",
                        name.c_str(), evaluator.untouchedMean(), score.meanPSNR, share * 100,
                        settingText(chosen, rawList).c_str());
            printCases("RAW", name.c_str(), cases, score);
            std::fflush(stdout);
            raw[name] = {chosen, calibrationValue(cases, score)};
        }
        if (!raw.count("Extreme ISO")) {
            std::fprintf(stderr, "calibrate_presets: %s lacks the RAW presets\n", keepPath.c_str());
            return 1;
        }
        raw["Maximum"] = raw["Extreme ISO"];
    }

    // The looks, scaled back until they keep their band's guards.
    std::map<std::string, Setting> lookStandard, lookRaw;
    for (const Look& look : looks()) {
        const Band& band = bandOfLook(look.name);
        const Setting& base = standard[band.presetName].setting;
        const auto cases = standardCases(photos, band);
        Evaluator evaluator(cases, standardList);
        Setting chosen = base;
        for (double t : {1.0, 0.75, 0.5, 0.25, 0.0}) {
            const Setting s = lookSetting(look, base, standardList, t);
            const Score score = evaluator.score(s);
            if (score.valid) {
                chosen = s;
                std::printf("look %-10s (band %s) at %3.0f%% of its changes: %6.2f dB over untouched %6.2f dB\n",
                            look.name, band.presetName, t * 100, score.meanPSNR, evaluator.untouchedMean());
                break;
            }
        }
        lookStandard[look.name] = chosen;
        lookRaw[look.name] = lookSetting(look, raw[band.presetName].setting, rawList, 1.0);
    }
    std::printf("calibration took %.0f s\n", elapsed());

    // --- Table ---
    vx::Array groups;
    for (int stack = 0; stack < 2; ++stack) {
        const bool isRaw = stack == 1;
        vx::Array presets;
        int priority = 1;
        for (const Band& b : bands()) {
            if (isRaw && b.noise != Noise::Camera) continue;
            const auto found = (isRaw ? raw : standard).find(b.presetName);
            if (found == (isRaw ? raw : standard).end()) continue;
            vx::Dictionary preset{{"Name", b.presetName},
                                  {"Description", b.description},
                                  {"Priority", priority++},
                                  {"MinValue", b.minISO},
                                  {"MaxValue", b.maxISO},
                                  {"iPhoneMinValue", b.phoneMinISO},
                                  {"iPhoneMaxValue", b.phoneMaxISO}};
            if (isRaw && b.minISO == 1) {
                // A camera RAW file without an ISO speed gets the lowest band.
                preset.set("MinValue", 0);
                preset.set("iPhoneMinValue", 0);
                preset.set("Description", "Camera RAW taken at ISO 0 to 400 (Apple phones: ISO 0 to 100).");
            } else if (isRaw) {
                std::string d = b.description;
                preset.set("Description", "Camera RAW" + d.substr(d.find(" taken")));
            }
            if (isRaw && !calibrateRaw) {
                const Kept kept = keptGroup(keptTable, "Default RAW").at(b.presetName);
                if (!kept.description.isNull()) preset.set("Description", kept.description);
            }
            {
                preset.set("Parameters", parametersValue(isRaw ? rawList : standardList, found->second.setting));
            }
            if (!found->second.calibration.isNull()) preset.set("Calibration", found->second.calibration);
            presets.emplace_back(std::move(preset));
        }
        const std::string comment =
            isRaw && !calibrateRaw
                ? std::string("The earlier table's values, scaled back until no case of the photograph and the brick "
                              "texture over the sensor spread falls below its untouched input (not searched again).")
                : "Calibrated on crops of the test photographs over the sensor spread (bench/NoiseModel.h).";
        groups.emplace_back(vx::Dictionary{{"Name", isRaw ? "Default RAW" : "Default"},
                                           {"Comment", comment},
                                           {"Presets", std::move(presets)}});
    }
    vx::Array lookPresets;
    int priority = 1;
    for (const Look& look : looks()) {
        vx::Dictionary parameters = parametersValue(standardList, lookStandard[look.name]);
        vx::Dictionary rawParameters = parametersValue(rawList, lookRaw[look.name]);
        parameters.set(kRawGroup, *rawParameters.find(kRawGroup));
        lookPresets.emplace_back(vx::Dictionary{{"Name", look.name},
                                                {"Description", look.description},
                                                {"Priority", priority++},
                                                {"Parameters", std::move(parameters)}});
    }
    groups.emplace_back(vx::Dictionary{{"Name", "Presets"}, {"Presets", std::move(lookPresets)}});

    const std::string comment =
        "Written by bench/calibrate_presets; the preset folders under resources/Presets TEVO are generated from it "
        "(cmake --build build --target factory_presets). Noise model and guards: bench/NoiseModel.h and "
        "bench/calibrate_presets.cpp. Every case's PSNR and SSIM (x 100) are measured against the clean crop; "
        "Untouched is the noisy input left alone, Preset the preset's result.";
    vx::Dictionary table{{"Comment", comment}, {"Groups", std::move(groups)}};
    auto xml = vx::PropertyList::writeXml(vx::Value(std::move(table)));
    if (!xml) {
        std::fprintf(stderr, "%s\n", xml.error().toString().c_str());
        return 1;
    }
    auto written = vx::FileSystem::writeFileAtomically(output, xml->data(), xml->size());
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().toString().c_str());
        return 1;
    }
    return 0;
}
