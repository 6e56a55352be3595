// Calibrates the factory presets on camera noise and writes the table the
// preset generator reads:
//   calibrate_presets [--jobs N] [--no-raw] [--resume] [--testdata DIR] OUTPUT.plist
//   calibrate_presets [--jobs N] --looks TABLE.plist   (the named looks only,
//       on the band settings the table holds; writes the table back)
//
// Every default preset serves an ISO band one stop wide (CalibrationCases.h).
// Its cases are crops of the test photographs (three photos, one of them with
// large flat areas, and three textures) as each dedicated camera of the spread
// (full frame, APS-C, 1-inch; NoiseModel.h) writes them at the band's ISO, in
// both kinds of file: the camera's own JPEG and a file developed without noise
// reduction. A phone's ISO scale is its own: once the bands are calibrated,
// each phone speed a stop apart takes the band preset that serves the phone's
// files at that speed best under the same guard, and those choices are the
// presets' Apple ranges. The preset for photographs without an ISO speed is
// calibrated on files without camera data (Gaussian σ 4, 8 and 12 grey
// levels). The RAW presets are searched the same way on synthetic DNGs with
// the same sensors' noise on their sites, against the noiseless DNG developed
// by a new RAW layer; each DNG is decoded once and every render gets a fresh
// copy of the decoded image. Every render takes its setting as the program
// hands a preset to that file (preset_render::asTheProgramChooses: the RAW
// groups' presets exactly for what VXPresetManager::isRawPhoto calls RAW), so
// a file the program would give the other kind's presets gains nothing here
// either. --no-raw skips that search: the RAW presets then take their band's
// standard values.
//
// Each preset maximises the mean PSNR of its band's photographs, under the
// guard on visible harm (calibration::guardFloor):
//   - no photograph comes out below its untouched input;
//   - a texture may lose at most 1 dB, and only where its input noise is
//     barely visible (RMS below 4 grey levels); where the noise is visible,
//     textures must not lose.
// The textures count only through the guard: a setting that cleans what
// people see must not be held back by a blade of grass nobody sees grain on,
// nor smear texture where the grain is plain. Each band's log ends with the
// cases that stop its setting from going a step stronger.
//
// Search: ladders over Fine (with a little colour noise reduction, which
// every band needs), then over Coarse with less Fine, a coarse grid over the
// smooth area, then coordinate descent with shrinking steps over Fine, Coarse,
// the colour Amount and Smooth, the smooth area's Area and Strength (and
// Primary for RAW). Structure and Details stay neutral in the band presets:
// on crops of 112 to 224 pixels neither can be measured (see parameterList).
// A step is taken when it gains more than kMinGain dB.
//
// The named looks of the "Presets" group are a band's result with changes of
// their own: their noise-reduction changes scaled back until they keep their
// guard on that band's cases in each stack (the band's guard, or the
// photographs' alone for a look whose description asks for what a measure
// against the clean crop counts as harm to texture; lookGuard in
// CalibrationCases.h), their character (Structure, Details) in full. Each
// must then render as its description says beside the preset the ISO speed
// would propose (lookPromises there), in both stacks, or the run fails.
// "Maximum" is calibrated on its own cases a stop beyond the highest band,
// in both stacks, so it cleans more than any preset the ISO speed proposes.
//
// The bands are independent: --jobs N runs N of them at once, each in a
// process of its own on one thread (the renders of one process run one at a
// time on its image-processing queue).

#include "CalibrationCases.h"
#include "PresetRender.h"

#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "support/DngWriter.h"

#include <tbb/global_control.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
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
                                {nr, "VXSmoothAreaEffect_Strength", "Strength", 0, 100, 50, true},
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

std::string settingCode(const Setting& s) {
    std::string out;
    for (const auto& [id, v] : s) out += (out.empty() ? "" : ",") + id + "=" + std::to_string(v);
    return out;
}

Setting settingFromCode(const std::string& code) {
    Setting s;
    std::stringstream in(code);
    std::string item;
    while (std::getline(in, item, ','))
        if (const auto eq = item.find('='); eq != std::string::npos) s[item.substr(0, eq)] = std::atoi(item.c_str() + eq + 1);
    return s;
}

// --- Cases ---

struct Case {
    std::string photo, source;  // source: the sensor, ISO and kind of file, or the σ
    bool texture;
    int width, height;
    // A fresh image of the noisy file for every render: a full-size render
    // may leave its source changed (a RAW photograph's in particular), and a
    // second render of it is then not the file's.
    std::function<std::shared_ptr<VXImage>()> noisy;
    std::vector<float> clean;
    double untouchedPSNR = 0, untouchedSSIM = 0, noiseRMS = 0;
    double floor() const { return guardFloor(texture, untouchedPSNR, noiseRMS); }
};

void measureUntouched(Case& c, const std::vector<float>& untouched) {
    c.untouchedPSNR = psnr(untouched, c.clean);
    c.untouchedSSIM = ssim(untouched, c.clean, c.width, c.height);
    c.noiseRMS = noiseRMS(untouched, c.clean);
}

std::vector<Case> standardCases(const std::vector<Photo>& photos, const Band& band, Sensors which) {
    std::vector<Case> cases;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        for (const NoisyFile& file : noisyFiles(photo, i, band, which)) {
            auto rgb = std::make_shared<const std::vector<float>>(file.image.rgb);
            const int w = file.image.width, h = file.image.height;
            Case c{photo.name, file.source, photo.texture, photo.image.width, photo.image.height,
                   [rgb, w, h] { return preset_render::imageFromRGB(*rgb, w, h); }, photo.image.rgb};
            measureUntouched(c, file.image.rgb);
            c.noiseRMS = file.noiseRMS;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::shared_ptr<const vx::Bytes> dngFile(const vx::test::LinearImage& image, const vx::test::DngSpec& spec) {
    auto bytes = vx::test::dngBytes(image, spec);
    if (!bytes) return nullptr;
    return std::make_shared<const vx::Bytes>(std::move(*bytes));
}

std::shared_ptr<VXImage> decodeDng(const std::shared_ptr<const vx::Bytes>& file) {
    return file ? VXImage::imageWithData(file) : nullptr;
}

// The crops a RAW band is calibrated on: a RAW render costs several times a
// JPEG's, so the photographs with skin and flat areas and two textures.
std::vector<Photo> rawPhotos(const std::vector<Photo>& photos) {
    std::vector<Photo> out;
    for (const Photo& p : photos)
        if (p.name == "face" || p.name == "backdrop" || p.name == "brick" || p.name == "grass") out.push_back(p);
    return out;
}

// Synthetic DNGs of the photographs with the same sensors' noise on their
// sites; the clean reference is the noiseless DNG developed by a new RAW layer.
std::vector<Case> rawCases(const std::vector<Photo>& photos, const Band& band, Sensors which) {
    std::vector<Case> cases;
    if (band.noise != Noise::Camera) return cases;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        vx::test::LinearImage linear{photo.image.width, photo.image.height, {}};
        linear.rgb.resize(photo.image.rgb.size());
        for (std::size_t k = 0; k < photo.image.rgb.size(); ++k) linear.rgb[k] = float(srgbToLinear(photo.image.rgb[k]));
        for (std::size_t k = 0; k < sensors().size(); ++k) {
            const Sensor& sensor = sensors()[k];
            if (!takes(which, sensor)) continue;
            const double iso = sensor.apple ? band.phoneISO : band.iso;
            vx::test::DngSpec spec;
            spec.blackLevel = kDngBlack;
            spec.whiteLevel = kDngWhite;
            spec.iso = std::uint16_t(std::min(iso, 65535.0));
            if (sensor.apple) {
                spec.make = "Apple";
                spec.model = "Synthetic Phone";
            }
            auto clean = decodeDng(dngFile(linear, spec));
            const double gain = dngGain(sensor, iso);
            spec.noise = vx::test::SensorNoise{gain, sensor.readNoiseElectrons * gain, seedOf(band.presetName, i, k)};
            // Decoded once (each decode starts a decoder helper); every render gets a copy.
            auto master = decodeDng(dngFile(linear, spec));
            if (!clean || !master || !master->load()) continue;
            // The RAW presets are calibrated for what the program hands them; a
            // DNG it would give the standard presets would calibrate nothing.
            if (!VXPresetManager::isRawPhoto(*master))
                std::fprintf(stderr, "calibrate_presets: %s at ISO %d would get the standard presets\n",
                             photo.name.c_str(), int(iso));
            auto developed = preset_render::render(clean, {});
            auto untouched = preset_render::render(master->copyWithZone(), {});
            if (!developed || !untouched) continue;
            Case c{photo.name, std::string(sensor.name) + " ISO " + std::to_string(int(iso)) + " RAW", photo.texture,
                   int(developed->imageWidth()), int(developed->imageHeight()),
                   [master] { return master->copyWithZone(); }, preset_render::rgbFromImage(*developed)};
            measureUntouched(c, preset_render::rgbFromImage(*untouched));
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
    double meanPSNR = -1e9;  // over the photographs only
    bool valid = false;
    std::vector<CaseScore> cases;
};

class Evaluator {
public:
    Evaluator(const std::vector<Case>& cases, const std::vector<ParameterInfo>& list) : cases_(cases), list_(list) {}

    // full: every case rendered, also after one fell below its floor (to
    // tell which cases a setting breaks); such a score is not cached.
    Score score(const Setting& setting, bool full = false) {
        Setting key;
        for (const auto& info : list_) key[info.identifier] = valueOf(setting, info);
        if (auto found = cache_.find(key); !full && found != cache_.end()) return found->second;
        Score s;
        s.meanPSNR = 0;
        s.valid = true;
        const VXPresetParameterMap map = parameterMap(list_, key);
        int photos = 0;
        // The photographs first: a setting that harms one needs no texture rendered.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < cases_.size(); ++i)
            if (!cases_[i].texture) order.push_back(i);
        for (std::size_t i = 0; i < cases_.size(); ++i)
            if (cases_[i].texture) order.push_back(i);
        s.cases.assign(cases_.size(), CaseScore{});
        for (std::size_t i : order) {
            const Case& c = cases_[i];
            auto source = c.noisy();
            // Through the choice the program makes for the file, not straight onto the stack.
            auto out =
                source ? preset_render::render(source, preset_render::asTheProgramChooses(*source, map)) : nullptr;
            CaseScore cs;
            if (out) {
                const auto rgb = preset_render::rgbFromImage(*out);
                cs = {psnr(rgb, c.clean), ssim(rgb, c.clean, c.width, c.height)};
            }
            s.cases[i] = cs;
            if (!c.texture) {
                s.meanPSNR += cs.psnr;
                ++photos;
            }
            if (cs.psnr < c.floor() - 1e-9) {
                s.valid = false;
                if (!full) break;
            }
        }
        s.meanPSNR /= double(std::max(photos, 1));
        ++evaluations_;
        if (!full || s.valid) cache_[key] = s;
        return s;
    }
    int evaluations() const { return evaluations_; }
    double untouchedMean() const {
        double sum = 0;
        int n = 0;
        for (const auto& c : cases_)
            if (!c.texture) {
                sum += c.untouchedPSNR;
                ++n;
            }
        return n ? sum / n : 0;
    }

private:
    const std::vector<Case>& cases_;
    const std::vector<ParameterInfo>& list_;
    std::map<Setting, Score> cache_;
    int evaluations_ = 0;
};

// Fine does most of the work: a ladder over it (with Primary for RAW, and a
// little colour noise reduction) finds the region; then a ladder over Coarse
// (less Fine with more Coarse keeps finer texture), a coarse grid over the
// smooth area (which cleans flat areas only) and the coordinate descent
// refine it.
Setting ladderStart(Evaluator& evaluator, bool raw, Setting current, Score& best) {
    auto tryCandidate = [&](const Setting& candidate) {
        const Score s = evaluator.score(candidate);
        if (s.valid && s.meanPSNR > best.meanPSNR) {
            best = s;
            current = candidate;
        }
    };
    for (int primary : raw ? std::vector<int>{0, 40} : std::vector<int>{0})
        for (int fine : {0, 4, 8, 12, 16, 20, 24, 30, 36, 44}) {
            Setting candidate = current;
            candidate["VXDenoiseEffect_Amount"] = fine;
            candidate["VXRawDenoiseColorEffect_AmountColor"] = 15;
            if (raw) candidate["VXRawDenoiseEffect_AmountLuma"] = primary;
            tryCandidate(candidate);
        }
    const Setting afterFine = current;
    for (int fineDown : {0, 4, 8})
        for (int coarse : {4, 8, 16, 24}) {
            Setting candidate = afterFine;
            candidate["VXDenoiseEffect_Amount"] = std::max(0, candidate["VXDenoiseEffect_Amount"] - fineDown);
            candidate["VXDenoiseCoarseEffect_Amount"] = coarse;
            tryCandidate(candidate);
        }
    const Setting afterCoarse = current;
    for (int area : {40, 100})
        for (int strength : {50, 100}) {
            Setting candidate = afterCoarse;
            candidate["VXSmoothAreaEffect_Amount"] = area;
            candidate["VXSmoothAreaEffect_Strength"] = strength;
            tryCandidate(candidate);
        }
    return current;
}

Setting search(Evaluator& evaluator, const std::vector<ParameterInfo>& list, bool raw) {
    Setting current;  // a new layer: the untouched input, which keeps every guard
    Score best = evaluator.score(current);
    current = ladderStart(evaluator, raw, current, best);
    // Steps below 2 gained less than 0.05 dB in every band: they are not worth
    // the renders on a shared machine.
    for (int step : {8, 4, 2}) {
        for (int pass = 0; pass < 2; ++pass) {
            bool moved = false;
            for (const auto& info : list) {
                if (!info.searched) continue;
                // Strength without an Area renders as the untouched setting.
                if (info.identifier == "VXSmoothAreaEffect_Strength" && current["VXSmoothAreaEffect_Amount"] == 0)
                    continue;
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

// What stops a setting from going stronger: for every searched parameter,
// the setting a step above it, with each case it brings below its floor (how
// far below), or its mean when it keeps the guard but gains nothing.
std::string bindingCases(Evaluator& evaluator, const std::vector<Case>& cases, const std::vector<ParameterInfo>& list,
                         const Setting& found, const Score& at) {
    std::string out;
    char line[512];
    for (const auto& info : list) {
        if (!info.searched) continue;
        const int step = info.identifier == "VXDenoiseEffect_Amount" ? 4 : 8;
        const int v = valueOf(found, info) + step;
        if (v > info.maxValue) continue;
        Setting candidate = found;
        candidate[info.identifier] = v;
        const Score s = evaluator.score(candidate, true);
        std::snprintf(line, sizeof line, "    %s %s %d: mean %+.2f dB", info.group.substr(2, 6).c_str(),
                      info.name.c_str(), v, s.meanPSNR - at.meanPSNR);
        out += line;
        if (s.valid) out += ", keeps the guard";
        for (std::size_t i = 0; i < cases.size() && i < s.cases.size(); ++i)
            if (s.cases[i].psnr < cases[i].floor() - 1e-9) {
                std::snprintf(line, sizeof line, "; %s, %s (noise %.2f) %.2f dB below its floor",
                              cases[i].photo.c_str(), cases[i].source.c_str(), cases[i].noiseRMS,
                              cases[i].floor() - s.cases[i].psnr);
                out += line;
            }
        out += "\n";
    }
    return out;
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

// The summary the closing tables quote: the photographs' mean untouched and
// with the preset, the worst photograph and the worst texture with its noise.
struct Summary {
    double untouched = 0, preset = 0;
    double worstPhotoGain = 1e9, worstTextureGain = 1e9, worstTextureNoise = 0;
    std::string worstPhoto, worstTexture;
};

Summary summarise(const std::vector<Case>& cases, const Score& score) {
    Summary out;
    int photos = 0;
    for (std::size_t i = 0; i < cases.size() && i < score.cases.size(); ++i) {
        const Case& c = cases[i];
        const double gain = score.cases[i].psnr - c.untouchedPSNR;
        if (!c.texture) {
            out.untouched += c.untouchedPSNR;
            out.preset += score.cases[i].psnr;
            ++photos;
            if (gain < out.worstPhotoGain) {
                out.worstPhotoGain = gain;
                out.worstPhoto = c.photo + ", " + c.source;
            }
        } else if (gain < out.worstTextureGain) {
            out.worstTextureGain = gain;
            out.worstTextureNoise = c.noiseRMS;
            out.worstTexture = c.photo + ", " + c.source;
        }
    }
    if (photos) {
        out.untouched /= photos;
        out.preset /= photos;
    }
    return out;
}

vx::Value calibrationValue(const std::vector<Case>& cases, const Score& preset) {
    vx::Array list;
    for (std::size_t i = 0; i < cases.size() && i < preset.cases.size(); ++i)
        list.emplace_back(vx::Dictionary{{"Photo", cases[i].photo},
                                         {"Noise", cases[i].source},
                                         {"Texture", cases[i].texture},
                                         {"NoiseRMS", rounded(cases[i].noiseRMS)},
                                         {"UntouchedPSNR", rounded(cases[i].untouchedPSNR)},
                                         {"PresetPSNR", rounded(preset.cases[i].psnr)},
                                         {"UntouchedSSIM", rounded(cases[i].untouchedSSIM * 100.0)},
                                         {"PresetSSIM", rounded(preset.cases[i].ssim * 100.0)}});
    const Summary s = summarise(cases, preset);
    return vx::Dictionary{{"UntouchedPSNR", rounded(s.untouched)},
                          {"PresetPSNR", rounded(s.preset)},
                          {"WorstPhoto", s.worstPhoto},
                          {"WorstPhotoGain", rounded(s.worstPhotoGain)},
                          {"WorstTexture", s.worstTexture},
                          {"WorstTextureGain", rounded(s.worstTextureGain)},
                          {"WorstTextureNoiseRMS", rounded(s.worstTextureNoise)},
                          {"Cases", std::move(list)}};
}

void printCases(const char* stack, const char* preset, const std::vector<Case>& cases, const Score& s) {
    for (std::size_t i = 0; i < cases.size() && i < s.cases.size(); ++i)
        std::printf("  %-4s %-12s %-9s %-34s noise %5.2f  untouched %6.2f dB  preset %6.2f dB  gain %+5.2f%s\n", stack,
                    preset, cases[i].photo.c_str(), cases[i].source.c_str(), cases[i].noiseRMS,
                    cases[i].untouchedPSNR, s.cases[i].psnr, s.cases[i].psnr - cases[i].untouchedPSNR,
                    cases[i].texture ? "  (texture)" : "");
}

// Ends a probe's line: every case the setting puts below its floor, with
// its input noise and how far below it falls.
void printCasesBelowFloor(const std::vector<Case>& cases, const Score& s) {
    for (std::size_t i = 0; i < cases.size() && i < s.cases.size(); ++i)
        if (s.cases[i].psnr < cases[i].floor() - 1e-9)
            std::printf("; %s, %s (%.2f) -%.2f", cases[i].photo.c_str(), cases[i].source.c_str(), cases[i].noiseRMS,
                        cases[i].floor() - s.cases[i].psnr);
    std::printf("\n");
    std::fflush(stdout);
}

std::string settingText(const Setting& s, const std::vector<ParameterInfo>& list) {
    std::string out;
    for (const auto& info : list)
        if (info.searched)
            out += (out.empty() ? "" : " ") + info.group.substr(2, 6) + "." + info.name + "=" +
                   std::to_string(valueOf(s, info));
    return out;
}

// The named looks: a band's calibrated setting (bandOfLook) with changes of
// their own. Changes replace the band's values; a value that only raises
// (kAtLeast) keeps a band value already above it; lumaScale scales the
// band's luminance noise reduction of the grain (Primary, Fine, Coarse); the
// smooth area, which leaves texture alone, stays.
struct Look {
    const char* name;
    const char* description;
    Setting changes;
    double lumaScale;
};

constexpr int kAtLeast = 1000;  // added to a change: "at least this much"

// What each change is for, measured on the face crop of the look's band
// (lookPromises in CalibrationCases.h; lookGuard there says which guard each
// look keeps):
// - "Portrait": Fine and Coarse up to twice the band's take the grain off
//   skin and backdrop, as far as no photograph falls below its input. The
//   smooth area keeps the band's Strength: a larger one widens the filter's
//   window until the grain's variance no longer counts as flat, and less of
//   it is smoothed. Details below neutral soften the finest edges of a whole
//   photograph (on a crop its radius is below a pixel).
// - "Landscape": the smooth area cleans the flat sky; Fine and Coarse at three
//   quarters of the band's keep the fine texture of foliage and rock, and
//   Structure raises its local contrast; Details sharpen its edges on a whole
//   photograph.
// - "Night": the colour Amount and Smooth at full strength, and Fine and
//   Coarse a quarter above the band's. In the standard stack the colour
//   effect gives the input's colours back wherever the gradient is steep,
//   which grain this strong makes it nearly everywhere, so there the Fine
//   takes the speckle off; in the RAW stack the colour effect does.
const std::vector<Look>& looks() {
    static const std::vector<Look> all = {
        {"Natural", "Light noise reduction that keeps the grain's texture.", {}, 0.5},
        {"Portrait",
         "Smooth skin and backgrounds, softer fine detail.",
         {{"VXSmoothAreaEffect_Amount", kAtLeast + 100},
          {"VXRawDenoiseColorEffect_Smooth", kAtLeast + 40},
          {"VXDetailsEffect_Amount", -15}},
         2.0},
        {"Landscape",
         "Clean skies with crisp structure in foliage and rock.",
         {{"VXSmoothAreaEffect_Amount", kAtLeast + 100},
          {"VXStructureEffect_LStructureAmountGlobal", 60},
          {"VXDetailsEffect_Amount", 20},
          {"VXDetailsEffect_HProtect", 30}},
         0.75},
        {"Night",
         "Strong colour noise removal for dark scenes and artificial light.",
         {{"VXRawDenoiseColorEffect_AmountColor", 100}, {"VXRawDenoiseColorEffect_Smooth", 60}},
         1.25},
        {"Maximum", "The strongest noise reduction, for the noisiest photographs.", {}, 1.0},
    };
    return all;
}

// The look's setting in full: the band's setting with the look's changes.
Setting lookSetting(const Look& look, const Setting& band, const std::vector<ParameterInfo>& list) {
    Setting s = band;
    for (const auto& info : list) {
        const double from = valueOf(band, info);
        double to = from;
        if (auto c = look.changes.find(info.identifier); c != look.changes.end())
            to = c->second >= kAtLeast ? std::max(from, double(c->second - kAtLeast)) : c->second;
        else if (info.identifier == "VXRawDenoiseEffect_AmountLuma" || info.identifier == "VXDenoiseEffect_Amount" ||
                 info.identifier == "VXDenoiseCoarseEffect_Amount")
            to = from * look.lumaScale;
        s[info.identifier] = std::clamp(int(std::lround(to)), info.minValue, info.maxValue);
    }
    return s;
}

// The cases a look's guard is kept on.
std::vector<Case> guardedCases(std::vector<Case> cases, LookGuard guard) {
    if (guard == LookGuard::Photographs) std::erase_if(cases, [](const Case& c) { return c.texture; });
    return cases;
}

// The look as it ships: its character (Structure, Details) in full, since
// that is what the look is picked for and no crop can measure it; each of its
// noise-reduction changes, one after the other, at the largest share of the
// way from the band's value (all, three quarters, half, a quarter, none) that
// keeps the look's guard on the cases.
Setting guardedLook(const Look& look, const Setting& base, const std::vector<ParameterInfo>& list,
                    Evaluator& evaluator, const char* stack, const char* bandName) {
    const Setting target = lookSetting(look, base, list);
    Setting s = base;
    std::vector<const ParameterInfo*> noise;
    for (const auto& info : list) {
        if (info.group == kStandardGroup || info.group == kRawGroup) {
            if (valueOf(target, info) != valueOf(base, info)) noise.push_back(&info);
        } else {
            s[info.identifier] = valueOf(target, info);
        }
    }
    std::string shares;
    for (const ParameterInfo* info : noise) {
        const double from = valueOf(base, *info), to = valueOf(target, *info);
        double taken = 0;
        for (double t : {1.0, 0.75, 0.5, 0.25}) {
            Setting candidate = s;
            candidate[info->identifier] = int(std::lround(from + (to - from) * t));
            if (evaluator.score(candidate).valid) {
                s = candidate;
                taken = t;
                break;
            }
        }
        shares += " " + info->name + " " + std::to_string(int(from)) + "->" + std::to_string(valueOf(s, *info)) +
                  " (" + std::to_string(int(taken * 100)) + "%)";
    }
    const Score score = evaluator.score(s);
    std::printf("look %-10s %-4s (band %s, %s guard): %6.2f dB over untouched %6.2f dB%s;%s\n", look.name, stack,
                bandName, lookGuard(look.name) == LookGuard::Band ? "the band's" : "the photographs'", score.meanPSNR,
                evaluator.untouchedMean(), score.valid ? "" : " (the character alone breaks the guard)",
                shares.c_str());
    return s;
}

// The face crop a look's promise is measured on, as its band's noise makes
// it: a file developed without noise reduction by the APS-C camera, and the
// same camera's DNG (ShippedPresetsQualityTest measures the same files).
struct PromiseFiles {
    RGBImage developed;
    std::shared_ptr<VXImage> dng;  // decoded once; every render takes a copy
};

PromiseFiles promiseFiles(const std::vector<Photo>& photos, const Band& band) {
    PromiseFiles files;
    const Photo* face = nullptr;
    for (const Photo& p : photos)
        if (p.name == "face") face = &p;
    if (!face) return files;
    constexpr std::size_t kApsC = 1;
    files.developed = developedFile(face->image, sensors()[kApsC], band.iso, 11);
    vx::test::LinearImage linear{face->image.width, face->image.height, {}};
    for (float v : face->image.rgb) linear.rgb.push_back(float(srgbToLinear(v)));
    vx::test::DngSpec spec;
    spec.blackLevel = kDngBlack;
    spec.whiteLevel = kDngWhite;
    spec.iso = std::uint16_t(std::min(band.iso, 65535.0));
    const double gain = dngGain(sensors()[kApsC], band.iso);
    // The face is the first of the RAW crops: its noise is the RAW cases' own.
    spec.noise =
        vx::test::SensorNoise{gain, sensors()[kApsC].readNoiseElectrons * gain, seedOf(band.presetName, 0, kApsC)};
    files.dng = decodeDng(dngFile(linear, spec));
    if (files.dng && !files.dng->load()) files.dng.reset();
    return files;
}

// The promise's measure of a setting on the face crop of one stack.
double promiseMeasure(const LookPromise& promise, const PromiseFiles& files, bool raw,
                      const std::vector<ParameterInfo>& list, const Setting& setting) {
    auto source = raw ? (files.dng ? files.dng->copyWithZone() : nullptr)
                      : preset_render::imageFromRGB(files.developed.rgb, files.developed.width, files.developed.height);
    auto out =
        source ? preset_render::render(source, preset_render::asTheProgramChooses(*source, parameterMap(list, setting)))
               : nullptr;
    if (!out) return -1;
    return lookMeasure(promise.measure, preset_render::rgbFromImage(*out), int(out->imageWidth()),
                       int(out->imageHeight()));
}

const char* measureName(LookMeasure m) {
    switch (m) {
    case LookMeasure::Grain: return "grain";
    case LookMeasure::Structure: return "structure";
    case LookMeasure::ColourSpeckle: return "colour speckle";
    }
    return "";
}

// Whether the look keeps its promise beside the band preset in one stack; prints both measures.
bool checkPromise(const Look& look, const PromiseFiles& files, bool raw, const std::vector<ParameterInfo>& list,
                  const Setting& lookValues, const Setting& bandValues) {
    const LookPromise* promise = lookPromise(look.name);
    if (!promise) return true;
    const double a = promiseMeasure(*promise, files, raw, list, lookValues);
    const double b = promiseMeasure(*promise, files, raw, list, bandValues);
    const bool kept = a >= 0 && b >= 0 && keepsPromise(*promise, a, b);
    std::printf("look %-10s %-4s %s on the face: %.2f beside %.2f for %s (%+.1f %%)%s\n", look.name,
                raw ? "RAW" : "std", measureName(promise->measure), a, b, promise->beside,
                b > 0 ? (a / b - 1) * 100 : 0.0, kept ? "" : "  DOES NOT KEEP ITS PROMISE");
    return kept;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: calibrate_presets [--jobs N] [--no-raw] [--resume] [--settings FILE] [--testdata DIR] OUTPUT.plist\n"
        "       calibrate_presets [--jobs N] [--testdata DIR] --looks TABLE.plist\n"
        "       calibrate_presets [--testdata DIR] --write-cases DIR\n"
        "       calibrate_presets --score CLEAN RESULT [CLEAN RESULT ...]\n");
    return 2;
}

// --- Jobs ---

// One band of one stack (or one look), searched in a process of its own. It
// writes its result as a property list: the setting, its calibration and its
// log.
struct Job {
    std::string kind;  // "std", "raw", "look", "probe" or "phone"
    std::string name;
    std::string baseStandard, baseRaw;      // a look's band settings (settingCode)
    std::string besideStandard, besideRaw;  // a look's promise: the preset it is measured beside
};

int runJob(const Job& job, const std::vector<Photo>& photos, const std::string& resultPath) {
    const auto standardList = parameterList(false);
    const auto rawList = parameterList(true);
    const auto started = std::chrono::steady_clock::now();
    vx::Dictionary result;
    if (job.kind == "look" || job.kind == "probe") {
        const Look* look = nullptr;
        for (const Look& l : looks())
            if (job.name == l.name) look = &l;
        if (!look) return 2;
        const Band& band = bandOfLook(look->name);
        const PromiseFiles files = promiseFiles(photos, band);
        const auto cases = guardedCases(standardCases(photos, band, sensorsOf(band)), lookGuard(look->name));
        const auto raws = guardedCases(rawCases(rawPhotos(photos), band, sensorsOf(band)), lookGuard(look->name));
        Evaluator evaluator(cases, standardList), rawEvaluator(raws, rawList);
        if (job.kind == "probe") {
            // --base "BAND;CANDIDATE;..." for each stack: every candidate's
            // promise beside the band's setting, its gain and the cases below
            // their floors under the look's guard; for exploring.
            for (bool raw : {false, true}) {
                std::stringstream in(raw ? job.baseRaw : job.baseStandard);
                std::string code, bandCode;
                std::getline(in, bandCode, ';');
                const auto& list = raw ? rawList : standardList;
                Evaluator& e = raw ? rawEvaluator : evaluator;
                const auto& cs = raw ? raws : cases;
                while (std::getline(in, code, ';')) {
                    const Setting candidate = settingFromCode(code);
                    std::printf("%s\n", code.c_str());
                    checkPromise(*look, files, raw, list, candidate, settingFromCode(bandCode));
                    const Score s = e.score(candidate, true);
                    std::printf("    gain %+5.2f", s.meanPSNR - e.untouchedMean());
                    printCasesBelowFloor(cs, s);
                }
            }
            return 0;
        }
        const Setting baseStandard = settingFromCode(job.baseStandard), baseRaw = settingFromCode(job.baseRaw);
        const Setting standard = guardedLook(*look, baseStandard, standardList, evaluator, "std", band.presetName);
        const Setting raw = guardedLook(*look, baseRaw, rawList, rawEvaluator, "RAW", band.presetName);
        // A look ships only when it keeps its guard in both stacks and renders as its description says.
        const bool kept =
            evaluator.score(standard).valid & rawEvaluator.score(raw).valid &
            checkPromise(*look, files, false, standardList, standard, settingFromCode(job.besideStandard)) &
            checkPromise(*look, files, true, rawList, raw, settingFromCode(job.besideRaw));
        // What the look does on all its band's cases, textures included
        // whatever its guard: the closing tables quote it.
        for (bool isRaw : {false, true}) {
            const auto all = isRaw ? rawCases(rawPhotos(photos), band, sensorsOf(band))
                                   : standardCases(photos, band, sensorsOf(band));
            Evaluator e(all, isRaw ? rawList : standardList);
            const Summary sum = summarise(all, e.score(isRaw ? raw : standard, true));
            std::printf(
                "look %-10s %-4s gain %+5.2f  worst photo %+5.2f (%s)  worst texture %+5.2f at noise %.2f (%s)\n",
                look->name, isRaw ? "RAW" : "std", sum.preset - sum.untouched, sum.worstPhotoGain,
                sum.worstPhoto.c_str(), sum.worstTextureGain, sum.worstTextureNoise, sum.worstTexture.c_str());
        }
        std::fflush(stdout);
        if (!kept) return 1;
        result.set("Setting", settingCode(standard));
        result.set("RawSetting", settingCode(raw));
    } else if (job.kind == "phone") {
        // The Apple ranges: for each phone speed, the camera band's preset that
        // serves the phone's files at that speed best under the guard.
        const bool raw = job.name == "raw";
        const auto& list = raw ? rawList : standardList;
        std::vector<Setting> settings;
        std::vector<const char*> names;
        {
            std::stringstream in(job.baseStandard);
            std::string code;
            for (const Band& b : bands())
                if (b.noise == Noise::Camera && std::getline(in, code, ';')) {
                    settings.push_back(settingFromCode(code));
                    names.push_back(b.presetName);
                }
        }
        // Every preset at every speed, then the assignment that never goes to
        // a weaker preset at a faster speed (a preset has one Apple range),
        // keeps the guard at every speed and gains most over all of them.
        const std::size_t speeds = phoneISOs().size(), count = settings.size();
        std::vector<std::vector<Case>> casesAt;
        std::vector<std::vector<Score>> scores(speeds);
        std::vector<double> untouched(speeds);
        for (std::size_t i = 0; i < speeds; ++i) {
            const Band band = phoneBand(phoneISOs()[i]);
            casesAt.push_back(raw ? rawCases(rawPhotos(photos), band, Sensors::Phone)
                                  : standardCases(photos, band, Sensors::Phone));
            Evaluator evaluator(casesAt[i], list);
            untouched[i] = evaluator.untouchedMean();
            for (std::size_t p = 0; p < count; ++p) {
                scores[i].push_back(evaluator.score(settings[p], true));
                std::printf("%-4s phone ISO %-5d %-10s gain %+5.2f%s\n", raw ? "RAW" : "std", int(phoneISOs()[i]),
                            names[p], scores[i][p].meanPSNR - untouched[i],
                            scores[i][p].valid ? "" : "  breaks the guard");
            }
        }
        constexpr double kNone = -1e18;
        // total[i][p]: the best sum of gains up to speed i with preset p there.
        std::vector<std::vector<double>> total(speeds, std::vector<double>(count, kNone));
        std::vector<std::vector<std::size_t>> from(speeds, std::vector<std::size_t>(count, 0));
        for (std::size_t i = 0; i < speeds; ++i)
            for (std::size_t p = 0; p < count; ++p) {
                if (!scores[i][p].valid) continue;
                const double gain = scores[i][p].meanPSNR - untouched[i];
                if (i == 0) {
                    total[i][p] = gain;
                    continue;
                }
                for (std::size_t q = 0; q <= p; ++q)
                    if (total[i - 1][q] > kNone && total[i - 1][q] + gain > total[i][p]) {
                        total[i][p] = total[i - 1][q] + gain;
                        from[i][p] = q;
                    }
            }
        std::vector<std::size_t> chosen(speeds, 0);
        std::size_t last = 0;
        for (std::size_t p = 0; p < count; ++p)
            if (total[speeds - 1][p] > total[speeds - 1][last]) last = p;
        if (total[speeds - 1][last] <= kNone) {
            std::printf("%-4s phones: no assignment keeps the guard at every speed\n", raw ? "RAW" : "std");
            return 1;
        }
        for (std::size_t i = speeds; i-- > 0;) {
            chosen[i] = last;
            last = from[i][last];
        }
        vx::Array choice;
        for (std::size_t i = 0; i < speeds; ++i) {
            const Score& best = scores[i][chosen[i]];
            const Summary sum = summarise(casesAt[i], best);
            std::printf("%-4s phone ISO %-5d -> %-10s untouched %6.2f dB  gain %+5.2f  worst photo %+5.2f (%s)  "
                        "worst texture %+5.2f at noise %.2f (%s)\n",
                        raw ? "RAW" : "std", int(phoneISOs()[i]), names[chosen[i]], sum.untouched,
                        sum.preset - sum.untouched, sum.worstPhotoGain, sum.worstPhoto.c_str(), sum.worstTextureGain,
                        sum.worstTextureNoise, sum.worstTexture.c_str());
            choice.emplace_back(vx::Dictionary{{"ISO", int(phoneISOs()[i])}, {"Preset", names[chosen[i]]},
                                               {"Calibration", calibrationValue(casesAt[i], best)}});
        }
        result.set("Choice", std::move(choice));
    } else {
        const bool raw = job.kind == "raw";
        const Band* band = bandNamed(job.name);
        if (!band) return 2;
        const auto cases = raw ? rawCases(rawPhotos(photos), *band, sensorsOf(*band))
                               : standardCases(photos, *band, sensorsOf(*band));
        const auto& list = raw ? rawList : standardList;
        Evaluator evaluator(cases, list);
        // --base: probe a given setting instead of searching; several
        // settings separated by ';' are each scored in full, for exploring.
        const std::string& given = raw ? job.baseRaw : job.baseStandard;
        if (given.find(';') != std::string::npos) {
            std::stringstream in(given);
            std::string code;
            const double untouched = evaluator.untouchedMean();
            while (std::getline(in, code, ';')) {
                const Score s = evaluator.score(settingFromCode(code), true);
                std::printf("%s %-10s gain %+5.2f %s", raw ? "RAW" : "std", band->presetName, s.meanPSNR - untouched,
                            code.c_str());
                printCasesBelowFloor(cases, s);
            }
            return 0;
        }
        const Setting found = given.empty() ? search(evaluator, list, raw) : settingFromCode(given);
        const Score score = evaluator.score(found, true);
        // A given setting is one a search found before (--settings): what
        // binds it is in that search's log.
        const Summary sum = summarise(cases, score);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%-4s %-12s photos untouched %6.2f dB  preset %6.2f dB  gain %+5.2f  worst photo %+5.2f (%s)  "
                    "worst texture %+5.2f at noise %.2f (%s)  (%d settings, %.0f s)  %s\n",
                    raw ? "RAW" : "std", band->presetName, sum.untouched, sum.preset, sum.preset - sum.untouched,
                    sum.worstPhotoGain, sum.worstPhoto.c_str(), sum.worstTextureGain, sum.worstTextureNoise,
                    sum.worstTexture.c_str(), evaluator.evaluations(), elapsed, settingText(found, list).c_str());
        printCases(raw ? "RAW" : "std", band->presetName, cases, score);
        const std::string binding = given.empty() ? bindingCases(evaluator, cases, list, found, score)
                                                  : "    (a given setting: see its search's log)\n";
        std::printf("  binding (a step stronger):\n%s", binding.c_str());
        result.set("Setting", settingCode(found));
        result.set("Binding", binding);
        result.set("Calibration", calibrationValue(cases, score));
    }
    std::fflush(stdout);
    auto xml = vx::PropertyList::writeXml(vx::Value(std::move(result)));
    if (!xml) return 1;
    return vx::FileSystem::writeFileAtomically(resultPath, xml->data(), xml->size()) ? 0 : 1;
}

// Runs the jobs, at most `parallel` at once, each as this program with one
// thread; answers each job's result (a null value for a job that failed).
std::vector<vx::Value> runJobs(const std::vector<Job>& jobs, int parallel, const std::string& self,
                               const std::string& testdata) {
    const fs::path folder = fs::temp_directory_path() / ("quenara-calibration-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<vx::Value> results(jobs.size());
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0;
    auto resultPath = [&](std::size_t i) { return (folder / (std::to_string(i) + ".plist")).string(); };
    auto logPath = [&](std::size_t i) { return (folder / (std::to_string(i) + ".log")).string(); };
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && int(running.size()) < parallel) {
            const Job& job = jobs[next];
            std::vector<std::string> args = {self, "--testdata", testdata, "--job", job.kind, job.name,
                                             "--result", resultPath(next)};
            if (!job.baseStandard.empty() || !job.baseRaw.empty())
                args.insert(args.end(), {"--base", job.baseStandard, job.baseRaw});
            if (!job.besideStandard.empty() || !job.besideRaw.empty())
                args.insert(args.end(), {"--beside", job.besideStandard, job.besideRaw});
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, logPath(next).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = 0;
            if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0)
                running[pid] = next;
            else
                std::fprintf(stderr, "calibrate_presets: cannot start the job %s %s\n", job.kind.c_str(),
                             job.name.c_str());
            posix_spawn_file_actions_destroy(&actions);
            ++next;
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        auto found = running.find(done);
        if (found == running.end()) continue;
        const std::size_t i = found->second;
        running.erase(found);
        if (auto log = vx::FileSystem::readFile(logPath(i))) {
            std::fwrite(log->data(), 1, log->size(), stdout);
            std::fflush(stdout);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            if (auto bytes = vx::FileSystem::readFile(resultPath(i)))
                if (auto value = vx::PropertyList::read(*bytes)) results[i] = *value;
        if (results[i].isNull())
            std::fprintf(stderr, "calibrate_presets: the job %s %s failed\n", jobs[i].kind.c_str(),
                         jobs[i].name.c_str());
    }
    fs::remove_all(folder, ec);
    return results;
}

// The look jobs: each look on its band's settings, its promise measured
// beside the preset the ISO speed would propose instead (lookPromises).
std::vector<Job> lookJobsFor(const std::map<std::string, Setting>& standard,
                             const std::map<std::string, Setting>& raw) {
    auto code = [](const std::map<std::string, Setting>& stack, const std::string& name) {
        const auto found = stack.find(name);
        return found != stack.end() ? settingCode(found->second) : std::string();
    };
    std::vector<Job> jobs;
    for (const Look& look : looks()) {
        const std::string band = bandOfLook(look.name).presetName;
        const LookPromise* promise = lookPromise(look.name);
        const std::string beside = promise ? promise->beside : band;
        jobs.push_back(
            {"look", look.name, code(standard, band), code(raw, band), code(standard, beside), code(raw, beside)});
    }
    return jobs;
}

// The "Presets" group of the table: the looks' settings of both stacks
// (the RAW noise-reduction group from the RAW setting), and Maximum's
// calibrations.
vx::Dictionary lookGroup(const std::map<std::string, Setting>& lookStandard,
                         const std::map<std::string, Setting>& lookRaw, const vx::Value& maximumCalibration,
                         const vx::Value& maximumRawCalibration) {
    const auto standardList = parameterList(false);
    const auto rawList = parameterList(true);
    vx::Array lookPresets;
    int priority = 1;
    for (const Look& look : looks()) {
        vx::Dictionary parameters = parametersValue(standardList, lookStandard.at(look.name));
        vx::Dictionary rawParameters = parametersValue(rawList, lookRaw.at(look.name));
        parameters.set(kRawGroup, *rawParameters.find(kRawGroup));
        vx::Dictionary preset{{"Name", look.name},
                              {"Description", look.description},
                              {"Priority", priority++},
                              {"Parameters", std::move(parameters)}};
        if (std::string(look.name) == "Maximum") {
            if (!maximumCalibration.isNull()) preset.set("Calibration", maximumCalibration);
            if (!maximumRawCalibration.isNull()) preset.set("RawCalibration", maximumRawCalibration);
        }
        lookPresets.emplace_back(std::move(preset));
    }
    return vx::Dictionary{{"Name", "Presets"}, {"Presets", std::move(lookPresets)}};
}

// Runs the look jobs; false when one failed (a look that breaks its guard
// with its character alone, or does not keep its promise).
bool runLookJobs(const std::vector<Job>& jobs, int parallel, const std::string& self, const std::string& testdata,
                 std::map<std::string, Setting>& lookStandard, std::map<std::string, Setting>& lookRaw) {
    const auto results = runJobs(jobs, parallel, self, testdata);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const vx::Value* standard = results[i].get("Setting");
        const vx::Value* raw = results[i].get("RawSetting");
        if (!standard || !raw) return false;
        lookStandard[jobs[i].name] = settingFromCode(standard->toString());
        lookRaw[jobs[i].name] = settingFromCode(raw->toString());
    }
    return true;
}

// A preset's setting as a table lists it.
Setting settingOfPreset(const vx::Value& preset, const std::vector<ParameterInfo>& list) {
    Setting s;
    const vx::Value* parameters = preset.get("Parameters");
    for (const auto& info : list)
        if (const vx::Value* group = parameters ? parameters->get(info.group) : nullptr)
            if (const vx::Value* entry = group->get(info.identifier))
                if (const vx::Value* value = entry->get("Value")) s[info.identifier] = int(value->toInt64());
    return s;
}

// --looks TABLE: the looks calibrated again on the band settings the table
// holds (the shipped ones), which stay as they are; the table is written
// back with its "Presets" group replaced.
int calibrateLooks(const std::string& tablePath, int parallel, const std::string& self, const std::string& testdata) {
    auto bytes = vx::FileSystem::readFile(tablePath);
    if (!bytes) return usage();
    auto table = vx::PropertyList::read(*bytes);
    vx::Value* groups = table && table->dictionary() ? table->dictionary()->find("Groups") : nullptr;
    if (!groups || !groups->array()) {
        std::fprintf(stderr, "calibrate_presets: %s is not a preset table\n", tablePath.c_str());
        return 1;
    }
    const auto standardList = parameterList(false);
    const auto rawList = parameterList(true);
    std::map<std::string, Setting> standard, raw;
    vx::Value maximumCalibration, maximumRawCalibration;
    for (const vx::Value& group : *groups->array()) {
        const std::string name = group.get("Name") ? group.get("Name")->toString() : "";
        const vx::Value* presets = group.get("Presets");
        if (!presets || !presets->array()) continue;
        for (const vx::Value& preset : *presets->array()) {
            const std::string presetName = preset.get("Name") ? preset.get("Name")->toString() : "";
            if (name == "Default") standard[presetName] = settingOfPreset(preset, standardList);
            if (name == "Default RAW") raw[presetName] = settingOfPreset(preset, rawList);
            // Maximum is its own band: the look holds its calibrated setting.
            if (name == "Presets" && presetName == maximumBand().presetName) {
                standard[presetName] = settingOfPreset(preset, standardList);
                raw[presetName] = settingOfPreset(preset, rawList);
                if (const vx::Value* c = preset.get("Calibration")) maximumCalibration = *c;
                if (const vx::Value* c = preset.get("RawCalibration")) maximumRawCalibration = *c;
            }
        }
    }
    std::map<std::string, Setting> lookStandard, lookRaw;
    if (!runLookJobs(lookJobsFor(standard, raw), parallel, self, testdata, lookStandard, lookRaw)) return 1;
    for (vx::Value& group : *groups->array())
        if (group.get("Name") && group.get("Name")->toString() == "Presets")
            group = lookGroup(lookStandard, lookRaw, maximumCalibration, maximumRawCalibration);
    auto xml = vx::PropertyList::writeXml(*table);
    if (!xml || !vx::FileSystem::writeFileAtomically(tablePath, xml->data(), xml->size())) {
        std::fprintf(stderr, "calibrate_presets: cannot write %s\n", tablePath.c_str());
        return 1;
    }
    return 0;
}

// The comparison cases of bench/peers_quality: the levels of the quality
// table (a phone at ISO 800, full frame at 3200 and 12800, APS-C at 6400, in
// both kinds of file, and files without camera data at σ 4 and 12), as the
// JPEGs a camera or a development writes (ISO speed and maker in their
// camera data), with the clean crops as 16-bit PNGs:
//   DIR/clean/<photo>.png, DIR/<level>/<photo> <level>.jpg
int writeCases(const std::vector<Photo>& photos, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder / "clean", ec);
    for (const Photo& photo : photos) {
        const std::string path = (folder / "clean" / (photo.name + ".png")).string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(photo.image.width, photo.image.height, 3, OIIO::TypeDesc::UINT16);
        if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::FLOAT, photo.image.rgb.data()) ||
            !out->close())
            return 1;
    }
    struct Level {
        std::string folder;
        int sensor;  // index in sensors(), or -1 for no camera data
        double iso;  // or σ
        bool developed;
    };
    std::vector<Level> levels;
    for (bool developed : {false, true}) {
        const std::string kind = developed ? " developed" : " camera JPEG";
        levels.push_back({"phone ISO 800" + kind, 3, 800, developed});
        levels.push_back({"full frame ISO 3200" + kind, 0, 3200, developed});
        levels.push_back({"APS-C ISO 6400" + kind, 1, 6400, developed});
        levels.push_back({"full frame ISO 12800" + kind, 0, 12800, developed});
    }
    levels.push_back({"no camera data sigma 4", -1, 4, false});
    levels.push_back({"no camera data sigma 12", -1, 12, false});
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const Level& level = levels[l];
        fs::create_directories(folder / level.folder, ec);
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const Photo& photo = photos[i];
            // Every file's name is its own: the programs write their results by name into one folder.
            const std::string path = (folder / level.folder / (photo.name + " " + level.folder + ".jpg")).string();
            const std::uint64_t seed = seedOf("peers", i, l + 1);
            if (level.sensor < 0) {
                if (!writeJpeg(gaussianFile(photo.image, level.iso, seed, false), path)) return 1;
                continue;
            }
            const Sensor& sensor = sensors()[std::size_t(level.sensor)];
            const char* make = sensor.apple ? "Apple" : "Camera";
            const bool written =
                level.developed
                    ? writeJpeg(developedFile(photo.image, sensor, level.iso, seed, false), path, 95, level.iso, make,
                                "4:4:4")
                    : writeJpeg(cameraFile(photo.image, sensor, level.iso, seed, false), path, 90, level.iso, make);
            if (!written) return 1;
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
    int jobs = 3;
    bool searchRaw = true, resume = false, looksOnly = false;
    std::string folder = kDefaultFolder, output, casesFolder, resultPath, settingsPath;
    Job job;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--testdata" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-raw")
            searchRaw = false;
        else if (arg == "--resume")
            resume = true;
        else if (arg == "--looks")
            looksOnly = true;
        else if (arg == "--settings" && i + 1 < argc)
            settingsPath = argv[++i];
        else if (arg == "--write-cases" && i + 1 < argc)
            casesFolder = argv[++i];
        else if (arg == "--job" && i + 2 < argc) {
            job.kind = argv[++i];
            job.name = argv[++i];
        } else if (arg == "--base" && i + 2 < argc) {
            job.baseStandard = argv[++i];
            job.baseRaw = argv[++i];
        } else if (arg == "--beside" && i + 2 < argc) {
            job.besideStandard = argv[++i];
            job.besideRaw = argv[++i];
        } else if (arg == "--result" && i + 1 < argc)
            resultPath = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    const bool isJob = !job.kind.empty() && !resultPath.empty();
    if (casesFolder.empty() && output.empty() && !isJob) return usage();
    // A job renders on one thread: the machine's cores go to the jobs beside it.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);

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
    if (isJob) return runJob(job, photos, resultPath);

    const std::string self = fs::canonical("/proc/self/exe").string();
    if (looksOnly) return calibrateLooks(output, jobs, self, folder);
    const auto started = std::chrono::steady_clock::now();
    const auto standardList = parameterList(false);
    const auto rawList = parameterList(true);

    // The bands of both stacks and Maximum, the costliest (RAW) first.
    std::vector<Job> bandJobs;
    for (const char* kind : {"raw", "std"}) {
        if (std::string(kind) == "raw" && !searchRaw) continue;
        for (auto b = bands().rbegin(); b != bands().rend(); ++b)
            if (std::string(kind) == "std" || b->noise == Noise::Camera)
                bandJobs.push_back({kind, b->presetName, "", "", "", ""});
        bandJobs.push_back({kind, maximumBand().presetName, "", "", "", ""});
    }
    // --settings FILE: lines "kind<TAB>preset<TAB>setting code" of bands a
    // search already found, which are then only measured again.
    if (!settingsPath.empty()) {
        auto bytes = vx::FileSystem::readFile(settingsPath);
        if (!bytes) return usage();
        std::stringstream in(std::string(bytes->begin(), bytes->end()));
        std::string line;
        while (std::getline(in, line)) {
            const auto a = line.find('\t'), b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            for (Job& j : bandJobs)
                if (j.kind == line.substr(0, a) && j.name == line.substr(a + 1, b - a - 1))
                    (j.kind == "raw" ? j.baseRaw : j.baseStandard) = line.substr(b + 1);
        }
    }
    // The searches first, the measurements of given settings after them.
    std::stable_partition(bandJobs.begin(), bandJobs.end(),
                          [](const Job& j) { return j.baseStandard.empty() && j.baseRaw.empty(); });
    // The bands' results are kept beside the output, so that a run stopped
    // after them can go on from there (--resume).
    const std::string bandsPath = output + ".bands";
    std::vector<vx::Value> bandResults;
    if (resume)
        if (auto bytes = vx::FileSystem::readFile(bandsPath))
            if (auto value = vx::PropertyList::read(*bytes); value && value->array() &&
                                                             value->array()->size() == bandJobs.size())
                bandResults = *value->array();
    if (bandResults.empty()) {
        bandResults = runJobs(bandJobs, jobs, self, folder);
        if (auto xml = vx::PropertyList::writeXml(vx::Value(vx::Array(bandResults.begin(), bandResults.end()))))
            (void)vx::FileSystem::writeFileAtomically(bandsPath, xml->data(), xml->size());
    }
    struct Result {
        Setting setting;
        vx::Value calibration;
    };
    std::map<std::string, Result> standard, raw;
    for (std::size_t i = 0; i < bandJobs.size(); ++i) {
        if (bandResults[i].isNull()) return 1;
        const vx::Value* setting = bandResults[i].get("Setting");
        const vx::Value* calibration = bandResults[i].get("Calibration");
        (bandJobs[i].kind == "raw" ? raw : standard)[bandJobs[i].name] = {
            settingFromCode(setting ? setting->toString() : ""), calibration ? *calibration : vx::Value()};
    }
    // Without --raw the RAW presets take their band's standard values: the
    // same effects do the work after the development, on noise of the same
    // level (a RAW search of one band took Fine 10 and Coarse 8 where the
    // standard one took 8 and 8). ShippedPresetsQualityTest checks them on
    // DNGs of every sensor.
    // The colour Amount stays off: in the RAW stack it works on the sensor's
    // colour planes before the demosaic, where a standard band's amount cost
    // a quiet DNG several dB (the RAW searches never took it either).
    if (!searchRaw)
        for (const auto& [name, result] : standard)
            if (const Band* band = bandNamed(name); band && band->noise == Noise::Camera) {
                Setting setting = result.setting;
                setting["VXRawDenoiseColorEffect_AmountColor"] = 0;
                // A full-frame DNG at ISO 400 is nearly clean: the band's Coarse
                // cost its face 0.18 dB, so the quietest band keeps half its Fine only.
                if (band == &bands().front()) {
                    setting["VXDenoiseEffect_Amount"] = setting["VXDenoiseEffect_Amount"] / 2;
                    setting["VXDenoiseCoarseEffect_Amount"] = 0;
                }
                raw[name] = {setting, vx::Value()};
            }
    // Maximum is the strongest one click gives: never the same as the
    // strongest preset the ISO speed proposes, in either stack.
    for (auto* stack : {&standard, &raw}) {
        Setting& maximum = (*stack)["Maximum"].setting;
        const Setting& strongest = (*stack)[bands()[bands().size() - 2].presetName].setting;
        if (maximum == strongest) maximum["VXDenoiseEffect_Amount"] = maximum["VXDenoiseEffect_Amount"] + 8;
    }

    // The looks, scaled back until they keep their guards; then the Apple
    // ranges, chosen per phone speed among the camera bands' presets.
    std::map<std::string, Setting> bandStandard, bandRaw;
    for (const auto& [name, result] : standard) bandStandard[name] = result.setting;
    for (const auto& [name, result] : raw) bandRaw[name] = result.setting;
    std::map<std::string, Setting> lookStandard, lookRaw;
    if (!runLookJobs(lookJobsFor(bandStandard, bandRaw), jobs, self, folder, lookStandard, lookRaw)) return 1;
    std::vector<Job> phoneJobs;
    for (const char* stack : {"std", "raw"}) {
        std::string codes;
        for (const Band& b : bands())
            if (b.noise == Noise::Camera)
                codes += settingCode((std::string(stack) == "raw" ? raw : standard)[b.presetName].setting) + ";";
        phoneJobs.push_back({"phone", stack, codes, "", "", ""});
    }
    const auto phoneResults = runJobs(phoneJobs, jobs, self, folder);
    // Stack ("std", "raw") → preset name → its Apple range.
    std::map<std::string, std::map<std::string, std::pair<int, int>>> phoneRanges;
    for (std::size_t i = 0; i < phoneJobs.size(); ++i) {
        const vx::Value* choice = phoneResults[i].get("Choice");
        if (!choice || !choice->array()) return 1;
        const bool isRaw = phoneJobs[i].name == "raw";
        const auto& speeds = *choice->array();
        for (std::size_t k = 0; k < speeds.size(); ++k) {
            const std::string name = speeds[k].get("Preset")->toString();
            const int iso = int(speeds[k].get("ISO")->toDouble());
            // A speed stands for the photographs above the one before it; the
            // first from the lowest (0 for a RAW file without a speed), the last
            // to the open end.
            const int from = k == 0 ? (isRaw ? 0 : 1) : int(speeds[k - 1].get("ISO")->toDouble()) + 1;
            const int to = k + 1 == speeds.size() ? kOpenEnd : iso;
            auto& range = phoneRanges[phoneJobs[i].name][name];
            if (range.first == 0 && range.second == 0) range.first = from;
            range.second = to;
        }
    }
    std::printf("calibration took %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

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
            // The Apple range chosen for the camera bands; a preset no phone
            // speed chose has none (the choice by ISO skips it for phones).
            std::string phoneText;
            if (b.noise == Noise::Camera) {
                const auto& ranges = phoneRanges[isRaw ? "raw" : "std"];
                if (auto r = ranges.find(b.presetName); r != ranges.end()) {
                    preset.set("iPhoneMinValue", r->second.first);
                    preset.set("iPhoneMaxValue", r->second.second);
                    phoneText = r->second.second == kOpenEnd
                                    ? " (Apple phones: ISO " + std::to_string(r->second.first) + " and above)"
                                    : " (Apple phones: ISO " + std::to_string(r->second.first) + " to " +
                                          std::to_string(r->second.second) + ")";
                } else {
                    preset.remove("iPhoneMinValue");
                    preset.remove("iPhoneMaxValue");
                }
            }
            if (b.noise == Noise::Camera) {
                std::string d = b.description;
                d = d.substr(0, d.find(" (Apple"));
                if (isRaw) {
                    d = "Camera RAW" + d.substr(d.find(" taken"));
                    // A camera RAW file without an ISO speed gets the lowest band.
                    if (b.minISO == 1) {
                        preset.set("MinValue", 0);
                        d = "Camera RAW taken at ISO 0 to 400";
                    }
                }
                preset.set("Description", d + phoneText + ".");
            }
            preset.set("Parameters", parametersValue(isRaw ? rawList : standardList, found->second.setting));
            if (!found->second.calibration.isNull()) preset.set("Calibration", found->second.calibration);
            presets.emplace_back(std::move(preset));
        }
        groups.emplace_back(vx::Dictionary{
            {"Name", isRaw ? "Default RAW" : "Default"},
            {"Comment", isRaw ? (searchRaw ? "Calibrated on synthetic DNGs of crops of the test photographs over the "
                                             "sensor spread (bench/NoiseModel.h)."
                                           : "The standard group's values of each band without the colour Amount "
                                             "(not searched on DNGs).")
                              : "Calibrated on crops of the test photographs over the sensor spread, camera JPEGs and "
                                "files developed without noise reduction (bench/NoiseModel.h)."},
            {"Presets", std::move(presets)}});
    }
    groups.emplace_back(lookGroup(lookStandard, lookRaw, standard["Maximum"].calibration, raw["Maximum"].calibration));

    const std::string comment =
        "Written by bench/calibrate_presets; the preset folders under resources/Presets TEVO are generated from it "
        "(cmake --build build --target factory_presets). Noise model: bench/NoiseModel.h; guard: "
        "bench/CalibrationCases.h. Every case's PSNR and SSIM (x 100) are measured against the clean crop, its noise "
        "RMS in grey levels; Untouched is the noisy input left alone, Preset the preset's result; the means are over "
        "the photographs.";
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
