// Calibrates the factory presets on measured noise and writes the table the
// preset generator reads:
//   calibrate_presets [--quick] [--no-search] [--testdata DIR] OUTPUT.plist
//
// For every ISO band (NoiseModel.h) it makes noisy versions of the test
// photographs with the noise of a large sensor and of a phone sensor at the
// band's typical ISO, and synthetic DNGs with the same noise; then it searches
// the noise-reduction settings of the standard stack (on the noisy photos)
// and of the RAW stack (on the DNGs) that give the highest mean PSNR against
// the clean result, refusing any setting whose detail retention falls below
// kRetentionFloor on any case (NoiseModel.h explains the measure).
//
// Search: coordinate descent from the quieter band's result (the first band
// from a new layer's values), or from the starting table's values where they
// do better and keep the detail: each searched parameter in turn on a grid of
// steps of 25 over its range, then a pass of ±10 around the best value. A
// value replaces the current one only when it gains more than kMinGain dB, so
// settings that change nothing stay where they started.
//
// Clean references: the photograph itself for the standard stack (a new
// layer leaves it unchanged); for the RAW stack the noiseless DNG rendered by
// a new RAW layer, so only the noise differs.
//
// The named looks of the "Presets" group are derived from the calibrated
// bands by fixed rules (kLooks) and list both noise-reduction groups, so a
// look serves a standard and a RAW layer alike.
//
// --quick: one photograph. --no-search: measure the
// starting values only (the table is then marked uncalibrated).
// --stack standard|raw --keep TABLE: calibrate one stack and take the other
// stack's presets (values and measurements) from an earlier table.

#include "NoiseModel.h"
#include "PresetRender.h"

#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "support/DngWriter.h"

#include <OpenImageIO/imageio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace noise_model;

#ifdef QUENARA_TESTDATA
const char* const kDefaultFolder = QUENARA_TESTDATA;
#else
const char* const kDefaultFolder = "../shared/testdata";
#endif

const char* const kPhotos[] = {"astronaut.png", "coffee.png"};

constexpr double kRetentionFloor = 0.85;
constexpr double kMinGain = 0.02;

// --- Parameters ---

struct ParameterInfo {
    std::string identifier;
    std::string name;
    float minValue, maxValue, defaultValue;
    bool searched;
};

// The noise-reduction parameters of each stack's group, in the order the
// search visits them (the strongest first).
const std::vector<ParameterInfo>& standardParameters() {
    static const std::vector<ParameterInfo> list = {
        {"VXDenoiseEffect_Amount", "Fine", 0, 100, 0, true},
        {"VXDenoiseCoarseEffect_Amount", "Coarse", 0, 100, 0, true},
        {"VXRawDenoiseColorEffect_AmountColor", "Amount", 0, 100, 0, true},
        {"VXRawDenoiseColorEffect_Smooth", "Smooth", 0, 100, 0, true},
        {"VXSmoothAreaEffect_Amount", "Area", 0, 100, 0, true},
        {"VXSmoothAreaEffect_Strength", "Strength", 0, 100, 50, false},
    };
    return list;
}

const std::vector<ParameterInfo>& rawParameters() {
    static const std::vector<ParameterInfo> list = [] {
        std::vector<ParameterInfo> l = standardParameters();
        l.insert(l.begin(), {"VXRawDenoiseEffect_AmountLuma", "Primary", 0, 100, 0, true});
        return l;
    }();
    return list;
}

constexpr const char* kStandardGroup = "VXDenoiseGroup";
constexpr const char* kRawGroup = "VXRawDenoiseGroup";

// Names, ranges and defaults as the catalogue has them, where it has the
// parameter (a class not built yet has none); the list above otherwise.
std::vector<ParameterInfo> withCatalogueFacts(std::vector<ParameterInfo> list, bool raw) {
    preset_render::registerCatalogue();
    auto layer = raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer();
    for (auto& info : list)
        for (const auto& group : layer->groups())
            if (group->identifier() == (raw ? kRawGroup : kStandardGroup))
                for (const auto& p : group->parameters())
                    if (p->identifier() == info.identifier) {
                        info.name = p->name();
                        info.minValue = p->minValue();
                        info.maxValue = p->maxValue();
                        info.defaultValue = p->defaultValue();
                    }
    return list;
}

using Setting = std::map<std::string, int>;  // identifier → value

// Starting values per band (Low, Medium, High, Extreme).
Setting startOf(std::size_t band, bool raw) {
    static const int fine[] = {20, 35, 50, 70}, coarse[] = {0, 15, 30, 45}, colour[] = {25, 40, 55, 70},
                     smooth[] = {0, 10, 20, 30}, area[] = {0, 0, 10, 20}, primary[] = {10, 20, 35, 50};
    Setting s{{"VXDenoiseEffect_Amount", fine[band]},
              {"VXDenoiseCoarseEffect_Amount", coarse[band]},
              {"VXRawDenoiseColorEffect_AmountColor", colour[band]},
              {"VXRawDenoiseColorEffect_Smooth", smooth[band]},
              {"VXSmoothAreaEffect_Amount", area[band]},
              {"VXSmoothAreaEffect_Strength", 50}};
    if (raw) s["VXRawDenoiseEffect_AmountLuma"] = primary[band];
    return s;
}

VXPresetParameterMap parameterMap(const std::vector<ParameterInfo>& list, const Setting& setting, const char* group) {
    VXPresetParameterMap map;
    for (const auto& info : list) {
        auto p = VXParameter::parameterWithName(info.name, info.minValue, info.maxValue, info.defaultValue,
                                                info.identifier);
        const auto found = setting.find(info.identifier);
        p->setValue(found != setting.end() ? float(found->second) : info.defaultValue);
        map[group][info.identifier] = std::move(p);
    }
    return map;
}

// --- Cases ---

struct Photo {
    std::string name;
    int width = 0, height = 0;
    std::vector<float> rgb;  // sRGB-encoded, 0..1
};

std::optional<Photo> readPhoto(const fs::path& path) {
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) return std::nullopt;
    const auto& spec = input->spec();
    std::vector<float> all(std::size_t(spec.width) * spec.height * spec.nchannels);
    if (!input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data())) return std::nullopt;
    Photo photo{path.filename().string(), spec.width, spec.height, {}};
    photo.rgb.resize(std::size_t(spec.width) * spec.height * 3);
    for (std::size_t p = 0, n = std::size_t(spec.width) * spec.height; p < n; ++p)
        for (int c = 0; c < 3; ++c) photo.rgb[3 * p + c] = all[p * spec.nchannels + std::min(c, spec.nchannels - 1)];
    return photo;
}

struct Case {
    std::string photo;
    const Sensor* sensor;
    double iso;
    std::shared_ptr<VXImage> noisy;
    std::vector<float> reference;
    std::unique_ptr<DetailProbe> probe;
};

std::uint64_t seedOf(std::size_t band, std::size_t photo, const Sensor& sensor) {
    return 1000003ull * (band + 1) + 7919ull * (photo + 1) + (&sensor == &kPhoneSensor ? 17 : 0);
}

std::vector<Case> standardCases(const std::vector<Photo>& photos, std::size_t band) {
    std::vector<Case> cases;
    const Band& b = bands()[band];
    for (std::size_t i = 0; i < photos.size(); ++i)
        for (const Sensor* sensor : {&kLargeSensor, &kPhoneSensor}) {
            const double iso = sensor == &kLargeSensor ? b.typicalISO : b.phoneTypicalISO;
            const Photo& photo = photos[i];
            Case c{photo.name, sensor, iso, nullptr, photo.rgb, nullptr};
            c.noisy = preset_render::imageFromRGB(addSensorNoise(photo.rgb, *sensor, iso, seedOf(band, i, *sensor)),
                                                  photo.width, photo.height);
            c.probe = std::make_unique<DetailProbe>(photo.rgb, photo.width, photo.height);
            cases.push_back(std::move(c));
        }
    return cases;
}

std::shared_ptr<VXImage> decodeDng(const vx::test::LinearImage& image, const vx::test::DngSpec& spec) {
    auto bytes = vx::test::dngBytes(image, spec);
    if (!bytes) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(std::move(*bytes)));
}

std::vector<Case> rawCases(const std::vector<Photo>& photos, std::size_t band) {
    std::vector<Case> cases;
    const Band& b = bands()[band];
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        vx::test::LinearImage linear{photo.width, photo.height, {}};
        linear.rgb.resize(photo.rgb.size());
        for (std::size_t k = 0; k < photo.rgb.size(); ++k) linear.rgb[k] = float(srgbToLinear(photo.rgb[k]));
        for (const Sensor* sensor : {&kLargeSensor, &kPhoneSensor}) {
            const double iso = sensor == &kLargeSensor ? b.typicalISO : b.phoneTypicalISO;
            vx::test::DngSpec spec;
            spec.blackLevel = kDngBlack;
            spec.whiteLevel = kDngWhite;
            spec.iso = std::uint16_t(std::min(iso, 65535.0));
            if (sensor == &kPhoneSensor) {
                spec.make = "Apple";
                spec.model = "Synthetic Phone";
            }
            auto clean = decodeDng(linear, spec);
            const double gain = dngGain(*sensor, iso);
            spec.noise = vx::test::SensorNoise{gain, sensor->readNoiseElectrons * gain, seedOf(band, i, *sensor)};
            auto noisy = decodeDng(linear, spec);
            if (!clean || !noisy) {
                std::fprintf(stderr, "calibrate_presets: cannot decode the synthetic DNG of %s\n", photo.name.c_str());
                continue;
            }
            auto developed = preset_render::render(clean, {});
            if (!developed) continue;
            Case c{photo.name, sensor, iso, noisy, preset_render::rgbFromImage(*developed), nullptr};
            c.probe = std::make_unique<DetailProbe>(c.reference, int(developed->imageWidth()),
                                                    int(developed->imageHeight()));
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// --- Evaluation and search ---

struct CaseScore {
    double psnr = 0, retention = 0;
};

struct Score {
    double meanPSNR = -1e9;
    double minRetention = 0;
    std::vector<CaseScore> cases;
    bool valid() const { return minRetention >= kRetentionFloor; }
};

class Evaluator {
public:
    Evaluator(const std::vector<Case>& cases, const std::vector<ParameterInfo>& list, const char* group)
        : cases_(cases), list_(list), group_(group) {}

    Score score(const Setting& setting) {
        if (auto found = cache_.find(setting); found != cache_.end()) return found->second;
        Score s;
        s.meanPSNR = 0;
        s.minRetention = 1e9;
        const VXPresetParameterMap map = parameterMap(list_, setting, group_);
        for (const auto& c : cases_) {
            auto out = preset_render::render(c.noisy, map);
            CaseScore cs;
            if (out) {
                const auto rgb = preset_render::rgbFromImage(*out);
                cs = {noise_model::psnr(rgb, c.reference), c.probe->retention(rgb)};
            }
            s.cases.push_back(cs);
            s.meanPSNR += cs.psnr / double(cases_.size());
            s.minRetention = std::min(s.minRetention, cs.retention);
        }
        ++renders_;
        cache_[setting] = s;
        return s;
    }
    int evaluations() const { return renders_; }

private:
    const std::vector<Case>& cases_;
    const std::vector<ParameterInfo>& list_;
    const char* group_;
    std::map<Setting, Score> cache_;
    int renders_ = 0;
};

Setting search(Evaluator& evaluator, const std::vector<ParameterInfo>& list, Setting current) {
    Score best = evaluator.score(current);
    auto tryValue = [&](const std::string& id, int value) {
        Setting candidate = current;
        candidate[id] = value;
        const Score s = evaluator.score(candidate);
        if (s.valid() && (!best.valid() || s.meanPSNR > best.meanPSNR + kMinGain)) {
            current = candidate;
            best = s;
        }
    };
    const int coarse = 25;
    for (const auto& info : list) {
        if (!info.searched) continue;
        for (int v = int(info.minValue); v <= int(info.maxValue); v += coarse) tryValue(info.identifier, v);
    }
    const std::vector<int> steps = {10};
    for (int step : steps)
        for (const auto& info : list) {
            if (!info.searched) continue;
            const int at = current[info.identifier];
            for (int v : {at - step, at + step})
                if (v >= int(info.minValue) && v <= int(info.maxValue)) tryValue(info.identifier, v);
        }
    return current;
}

// --- Table ---

vx::Value rounded(double v) { return vx::Value(std::round(v * 100.0) / 100.0); }

vx::Dictionary parametersValue(const std::vector<ParameterInfo>& list, const Setting& setting) {
    vx::Dictionary out;
    for (const auto& info : list) {
        const auto found = setting.find(info.identifier);
        out.set(info.identifier, vx::Dictionary{{"Name", info.name},
                                                {"MinValue", int(info.minValue)},
                                                {"MaxValue", int(info.maxValue)},
                                                {"DefaultValue", int(info.defaultValue)},
                                                {"Value", found != setting.end() ? found->second
                                                                                 : int(info.defaultValue)}});
    }
    return out;
}

vx::Value calibrationValue(const std::vector<Case>& cases, const Score& defaults, const Score& preset) {
    vx::Array list;
    for (std::size_t i = 0; i < cases.size() && i < defaults.cases.size() && i < preset.cases.size(); ++i)
        list.emplace_back(vx::Dictionary{{"Photo", cases[i].photo},
                                         {"Sensor", cases[i].sensor->name},
                                         {"ISO", int(cases[i].iso)},
                                         {"NewLayerPSNR", rounded(defaults.cases[i].psnr)},
                                         {"PresetPSNR", rounded(preset.cases[i].psnr)},
                                         {"DetailRetention", rounded(preset.cases[i].retention)}});
    return vx::Dictionary{{"NewLayerPSNR", rounded(defaults.meanPSNR)},
                          {"PresetPSNR", rounded(preset.meanPSNR)},
                          {"Cases", std::move(list)}};
}

std::string describeBand(const Band& b, bool raw) {
    auto range = [](int lo, int hi) {
        return hi == kOpenEnd ? "from " + std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    };
    return std::string(raw ? "Camera RAW" : "Photographs") + " taken at ISO " + range(b.minISO, b.maxISO) +
           " (Apple phones: ISO " + range(b.phoneMinISO, b.phoneMaxISO) + ").";
}

// The named looks: a band's calibrated noise reduction with changes of their own.
struct Look {
    const char* name;
    const char* description;
    std::size_t band;
    float fineScale;
    int colourSmoothAdd;
    int smoothArea;  // -1: the band's value
    int smoothStrength;
    int structure;  // -1: not listed
    int details;    // 0: not listed
    int detailsProtection;
};

const Look kLooks[] = {
    {"Natural", "Light noise reduction that keeps all the grain's texture.", 1, 0.8f, 0, -1, 50, -1, 0, 0},
    {"Portrait", "Smooth skin and backgrounds, softer fine detail.", 1, 1.0f, 10, 40, 60, -1, -15, 0},
    {"Landscape", "Clean skies with crisp structure in foliage and rock.", 0, 1.0f, 0, -1, 50, 65, 25, 30},
    {"Night", "Strong colour noise removal for dark scenes and artificial light.", 2, 1.0f, 20, -1, 50, -1, 0, 0},
    {"Maximum", "The strongest noise reduction, for the noisiest photographs.", 3, 1.0f, 0, -1, 50, -1, 0, 0},
};

Setting lookSetting(const Look& look, Setting band) {
    band["VXDenoiseEffect_Amount"] = std::clamp(int(std::lround(band["VXDenoiseEffect_Amount"] * look.fineScale)), 0, 100);
    band["VXRawDenoiseColorEffect_Smooth"] = std::min(100, band["VXRawDenoiseColorEffect_Smooth"] + look.colourSmoothAdd);
    if (look.smoothArea >= 0) band["VXSmoothAreaEffect_Amount"] = look.smoothArea;
    band["VXSmoothAreaEffect_Strength"] = look.smoothStrength;
    return band;
}

vx::Dictionary lookParameters(const Look& look, const Setting& standard, const Setting& raw,
                              const std::vector<ParameterInfo>& standardList, const std::vector<ParameterInfo>& rawList) {
    vx::Dictionary groups{{kStandardGroup, parametersValue(standardList, lookSetting(look, standard))},
                          {kRawGroup, parametersValue(rawList, lookSetting(look, raw))}};
    if (look.structure >= 0)
        groups.set("VXStructureAndDetailsGroup",
                   parametersValue({{"VXStructureEffect_LStructureAmountGlobal", "Amount", 0, 100, 50, false},
                                    {"VXStructureEffect_LStructureR", "Radius", 0, 100, 50, false},
                                    {"VXStructureEffect_LStructureHP", "Protection", 0, 100, 0, false}},
                                   {{"VXStructureEffect_LStructureAmountGlobal", look.structure}}));
    if (look.details != 0)
        groups.set("VXDetailsGroup", parametersValue({{"VXDetailsEffect_Amount", "Amount", -100, 100, 0, false},
                                                      {"VXDetailsEffect_HProtect", "Protection", 0, 100, 0, false},
                                                      {"VXDetailsEffect_Masking", "Masking", 0, 100, 35, false}},
                                                     {{"VXDetailsEffect_Amount", look.details},
                                                      {"VXDetailsEffect_HProtect", look.detailsProtection}}));
    return groups;
}

std::string settingText(const Setting& s, const std::vector<ParameterInfo>& list) {
    std::string out;
    for (const auto& info : list)
        if (auto found = s.find(info.identifier); found != s.end())
            out += (out.empty() ? "" : " ") + info.name + "=" + std::to_string(found->second);
    return out;
}

// The settings and measurements of one default group of an earlier table,
// in band order; empty when the table lacks the group or a band.
struct Kept {
    Setting setting;
    vx::Value calibration;
};
std::vector<Kept> keptGroup(const vx::Value& table, const char* groupName, const char* groupIdentifier) {
    std::vector<Kept> out;
    const vx::Value* groups = table.get("Groups");
    if (!groups || !groups->array()) return {};
    for (const auto& g : *groups->array()) {
        if (g.get("Name") == nullptr || g.get("Name")->toString() != groupName) continue;
        const vx::Value* presets = g.get("Presets");
        if (!presets || !presets->array()) return {};
        for (const Band& band : bands()) {
            const vx::Value* match = nullptr;
            for (const auto& p : *presets->array())
                if (p.get("Name") && p.get("Name")->toString() == band.presetName) match = &p;
            if (!match) return {};
            Kept kept;
            if (const vx::Value* cal = match->get("Calibration")) kept.calibration = *cal;
            const vx::Value* parameters = match->get("Parameters");
            const vx::Value* entries = parameters ? parameters->get(groupIdentifier) : nullptr;
            if (!entries || !entries->dictionary()) return {};
            for (const auto& [id, fields] : *entries->dictionary())
                if (const vx::Value* v = fields.get("Value")) kept.setting[id] = int(std::lround(v->toDouble()));
            out.push_back(std::move(kept));
        }
    }
    return out;
}

std::string groupComment(const vx::Value& table, const char* groupName) {
    if (const vx::Value* groups = table.get("Groups"); groups && groups->array())
        for (const auto& g : *groups->array())
            if (g.get("Name") && g.get("Name")->toString() == groupName && g.get("Comment"))
                return g.get("Comment")->toString();
    return "Kept from an earlier table.";
}

int usage() {
    std::fprintf(stderr,
                 "usage: calibrate_presets [--quick] [--no-search] [--testdata DIR] [--stack standard|raw --keep TABLE] "
                 "OUTPUT.plist\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, noSearch = false;
    std::string folder = kDefaultFolder, output, stackName, keepPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--no-search")
            noSearch = true;
        else if (arg == "--testdata" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--stack" && i + 1 < argc)
            stackName = argv[++i];
        else if (arg == "--keep" && i + 1 < argc)
            keepPath = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (output.empty() || stackName.empty() != keepPath.empty()) return usage();
    if (!stackName.empty() && stackName != "standard" && stackName != "raw") return usage();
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
    for (const char* name : kPhotos) {
        auto photo = readPhoto(fs::path(folder) / name);
        if (!photo) {
            std::fprintf(stderr, "calibrate_presets: cannot read %s\n", (fs::path(folder) / name).c_str());
            return 1;
        }
        photos.push_back(std::move(*photo));
        if (quick) break;
    }

    std::string photoList;
    for (const auto& photo : photos) photoList += (photoList.empty() ? "" : " and ") + photo.name;

    const auto standardList = withCatalogueFacts(standardParameters(), false);
    const auto rawList = withCatalogueFacts(rawParameters(), true);
    const auto started = std::chrono::steady_clock::now();

    struct Result {
        Setting setting;
        vx::Value calibration;
    };
    std::vector<Result> standard(bands().size()), raw(bands().size());
    for (int stack = 0; stack < 2; ++stack) {
        const bool isRaw = stack == 1;
        if (!stackName.empty() && (stackName == "raw") != isRaw) {
            const auto kept = keptGroup(keptTable, isRaw ? "Default RAW" : "Default", isRaw ? kRawGroup : kStandardGroup);
            if (kept.size() != bands().size()) {
                std::fprintf(stderr, "calibrate_presets: %s lacks the %s presets\n", keepPath.c_str(),
                             isRaw ? "RAW" : "standard");
                return 1;
            }
            for (std::size_t band = 0; band < bands().size(); ++band)
                (isRaw ? raw : standard)[band] = {kept[band].setting, kept[band].calibration};
            continue;
        }
        Setting previous;
        for (std::size_t band = 0; band < bands().size(); ++band) {
            const auto cases = isRaw ? rawCases(photos, band) : standardCases(photos, band);
            const auto& list = isRaw ? rawList : standardList;
            Evaluator evaluator(cases, list, isRaw ? kRawGroup : kStandardGroup);
            // The search starts from the better of the quieter band's result
            // (a new layer's values for the first band) and the starting
            // value, where that one keeps the detail.
            const Setting defaults = {{"VXSmoothAreaEffect_Strength", 50}};
            Setting start = previous.empty() ? defaults : previous;
            if (noSearch) {
                start = startOf(band, isRaw);
            } else {
                const Score fromTable = evaluator.score(startOf(band, isRaw));
                if (fromTable.valid() && fromTable.meanPSNR > evaluator.score(start).meanPSNR) start = startOf(band, isRaw);
            }
            const Setting found = noSearch ? start : search(evaluator, list, start);
            const Score newLayer = evaluator.score(defaults);
            const Score preset = evaluator.score(found);
            std::printf("%-4s %-12s new layer %6.2f dB  preset %6.2f dB  retention %.3f  (%d settings, %.0f s)  %s\n",
                        isRaw ? "RAW" : "std", bands()[band].presetName, newLayer.meanPSNR, preset.meanPSNR,
                        preset.minRetention, evaluator.evaluations(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                        settingText(found, list).c_str());
            std::fflush(stdout);
            (isRaw ? raw : standard)[band] = {found, calibrationValue(cases, newLayer, preset)};
            previous = found;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("calibration took %.0f s\n", seconds);

    vx::Array groups;
    for (int stack = 0; stack < 2; ++stack) {
        const bool isRaw = stack == 1;
        vx::Array presets;
        for (std::size_t band = 0; band < bands().size(); ++band) {
            const Band& b = bands()[band];
            const Result& r = (isRaw ? raw : standard)[band];
            presets.emplace_back(vx::Dictionary{
                {"Name", b.presetName},
                {"Description", describeBand(b, isRaw)},
                {"Priority", int(band + 1)},
                {"MinValue", b.minISO},
                {"MaxValue", b.maxISO},
                {"iPhoneMinValue", b.phoneMinISO},
                {"iPhoneMaxValue", b.phoneMaxISO},
                {"Parameters", vx::Dictionary{{isRaw ? kRawGroup : kStandardGroup,
                                               parametersValue(isRaw ? rawList : standardList, r.setting)}}},
                {"Calibration", r.calibration}});
        }
        std::string status;
        if (!stackName.empty() && (stackName == "raw") != isRaw) {
            status = groupComment(keptTable, isRaw ? "Default RAW" : "Default");
        } else {
            status = noSearch ? "UNCALIBRATED: the starting values, measured but not searched (--no-search)."
                              : std::string("Calibrated") + (quick ? " with --quick" : "") + " on " + photoList +
                                    " against the catalogue as built at the time.";
        }
        groups.emplace_back(vx::Dictionary{{"Name", isRaw ? "Default RAW" : "Default"},
                                           {"Comment", status},
                                           {"Presets", std::move(presets)}});
    }
    vx::Array looks;
    int priority = 1;
    for (const Look& look : kLooks)
        looks.emplace_back(vx::Dictionary{
            {"Name", look.name},
            {"Description", look.description},
            {"Priority", priority++},
            {"Parameters",
             lookParameters(look, standard[look.band].setting, raw[look.band].setting, standardList, rawList)}});
    groups.emplace_back(vx::Dictionary{{"Name", "Presets"}, {"Presets", std::move(looks)}});

    const std::string comment =
        "Written by bench/calibrate_presets; the preset folders under resources/Presets TEVO are generated from it "
        "(cmake --build build --target factory_presets). Noise model and detail guard: bench/NoiseModel.h. Every "
        "case's PSNR is measured against the clean result; NewLayerPSNR is a new layer's (all noise reduction off), "
        "PresetPSNR the preset's. Detail retention floor " +
        std::to_string(kRetentionFloor).substr(0, 4) + ". Each default group's Comment says how its values were found.";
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
