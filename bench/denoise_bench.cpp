// Measures a denoiser's quality and speed on one photo:
//   denoise_bench --engine NAME --sigma S [--threads N] [--reference CLEAN] INPUT OUTPUT
// reads an 8- or 16-bit PNG or TIFF, runs the engine on the float image with
// the noise level S (grey levels of an 8-bit scale), writes OUTPUT as a 16-bit
// PNG or TIFF and prints one line of figures. It never gates anything.
//
// --engine layer runs the whole standard layer instead of one kernel: a new
// layer's full-size render (as an export renders it) at the defaults of a new
// layer, or with the values given by --set IDENTIFIER=VALUE (repeatable, e.g.
// --set VXDenoiseEffect_Amount=35); the sigma is not read. The time covers
// the render from the layer's input to its output, as a kernel's covers the
// call.
//
//   denoise_bench --engine raw-layer [--set IDENTIFIER=VALUE]... [--threads N] [--reference CLEAN.dng] INPUT.dng OUTPUT
// develops a camera RAW file through a whole RAW layer (at the settings of a
// new layer, changed by each --set) and writes the result. The reference is
// the same scene without noise, developed by the same layer with the same
// RAW Processing settings and no noise reduction; the line then gives the
// PSNR of the developed input and of the result against it. --sigma is not
// used by this engine.
//
//   denoise_bench --engine preset:NAME [--threads N] [--reference CLEAN] INPUT OUTPUT
// renders INPUT full size through a new layer with the shipped preset NAME
// applied ("Group/Preset", or a bare name looked up in the default groups of
// the photo's kind first): a standard layer for a PNG or TIFF, a RAW layer for
// a DNG (decoded as the editor decodes it). A DNG reference is the clean
// scene developed by a new RAW layer. --sigma is not used.

#include <OpenImageIO/imageio.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/VXEffectCatalogue.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "kernels/FpbdDenoise.h"
#include "kernels/JointBlockDenoise.h"
#include "kernels/SlidingDctDenoise.h"
#include "kernels/StreamlineDenoise.h"
#include "kernels/TotalVariationDenoise.h"
#include "kernels/VXDenoise.h"
#include "kernels/VXDenoisePipeline.h"

#include "PresetRender.h"

namespace {

// Colour channels only (1 for grey, 3 for RGB), rows packed, 0 to 1.
struct Photo {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> pixels;
};

bool hasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* extension : extensions) {
        const std::string e(extension);
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

bool isPngOrTiff(const std::string& path) { return hasExtension(path, {".png", ".tif", ".tiff"}); }

std::optional<Photo> readPhoto(const std::string& path, std::string& error) {
    if (!isPngOrTiff(path)) {
        error = path + ": not a PNG or TIFF file";
        return std::nullopt;
    }
    auto input = OIIO::ImageInput::open(path);
    if (!input) {
        error = path + ": " + OIIO::geterror();
        return std::nullopt;
    }
    const OIIO::ImageSpec& spec = input->spec();
    if (spec.format != OIIO::TypeDesc::UINT8 && spec.format != OIIO::TypeDesc::UINT16) {
        error = path + ": only 8- and 16-bit images are read";
        return std::nullopt;
    }
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels < 1) {
        error = path + ": empty image";
        return std::nullopt;
    }
    const int colourChannels = spec.nchannels >= 3 ? 3 : 1;
    Photo photo{spec.width, spec.height, colourChannels, {}};
    photo.pixels.resize(static_cast<std::size_t>(spec.width) * spec.height * colourChannels);
    if (!input->read_image(0, 0, 0, colourChannels, OIIO::TypeDesc::FLOAT, photo.pixels.data())) {
        error = path + ": " + input->geterror();
        return std::nullopt;
    }
    return photo;
}

bool writePhoto(const std::string& path, const Photo& photo, std::string& error) {
    if (!isPngOrTiff(path)) {
        error = path + ": the output must be a PNG or TIFF file";
        return false;
    }
    auto output = OIIO::ImageOutput::create(path);
    if (!output) {
        error = path + ": " + OIIO::geterror();
        return false;
    }
    std::vector<std::uint16_t> samples(photo.pixels.size());
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<std::uint16_t>(std::lround(std::clamp(photo.pixels[k], 0.0f, 1.0f) * 65535.0f));
    const OIIO::ImageSpec spec(photo.width, photo.height, photo.channels, OIIO::TypeDesc::UINT16);
    if (!output->open(path, spec) || !output->write_image(OIIO::TypeDesc::UINT16, samples.data()) || !output->close()) {
        error = path + ": " + output->geterror();
        return false;
    }
    return true;
}

// ARGB with alpha 1 from grey or RGB.
std::vector<float> toARGB(const Photo& photo) {
    const std::size_t count = static_cast<std::size_t>(photo.width) * photo.height;
    std::vector<float> argb(4 * count);
    for (std::size_t p = 0; p < count; ++p) {
        argb[4 * p] = 1.0f;
        for (int c = 0; c < 3; ++c)
            argb[4 * p + 1 + c] = photo.pixels[p * photo.channels + (photo.channels == 3 ? c : 0)];
    }
    return argb;
}

void fromARGB(const std::vector<float>& argb, Photo& photo) {
    const std::size_t count = static_cast<std::size_t>(photo.width) * photo.height;
    for (std::size_t p = 0; p < count; ++p) {
        if (photo.channels == 3) {
            for (int c = 0; c < 3; ++c) photo.pixels[3 * p + c] = argb[4 * p + 1 + c];
        } else {
            photo.pixels[p] = argb[4 * p + 1];
        }
    }
}

// The block-matching engines on the OpenCL pipeline: --engine vx-gpu,
// vx-luma-gpu or vx-gray-gpu (QUENARA_OPENCL_DEVICES=cpu lets it take a CPU
// device). Answers false for other names. A failed GPU job is redone on the
// CPU, and says so.
bool runGPUEngine(const std::string& engine, float amount, const Photo& input, Photo& output) {
    const int w = input.width, h = input.height;
    const auto gpu = vx::DenoisePipeline::GPU;
    vx::DenoiseRun run{true, false};
    if (engine == "vx-gpu" || engine == "vx-luma-gpu") {
        std::vector<float> source = toARGB(input);
        std::vector<float> destination(source.size(), 1.0f);
        if (engine == "vx-gpu") {
            const std::vector<float> guide = source;
            run = vx::vx_denoise_on(gpu, source.data(), guide.data(), destination.data(), w, h, amount);
        } else {
            run = vx::vx_denoise_luma_on(gpu, source.data(), destination.data(), w, h, amount);
        }
        fromARGB(destination, output);
    } else if (engine == "vx-gray-gpu") {
        const std::size_t count = static_cast<std::size_t>(w) * h;
        std::vector<float> plane(count), denoised(count);
        for (int c = 0; c < input.channels; ++c) {
            for (std::size_t p = 0; p < count; ++p) plane[p] = input.pixels[p * input.channels + c];
            const vx::DenoiseRun channelRun =
                vx::vx_denoise_gray_on(gpu, plane.data(), plane.data(), denoised.data(), w, h, amount);
            run.gpu = run.gpu && channelRun.gpu;
            for (std::size_t p = 0; p < count; ++p) output.pixels[p * input.channels + c] = denoised[p];
        }
    } else {
        return false;
    }
    if (!run.gpu) std::fprintf(stderr, "%s: no usable OpenCL device; the CPU pipeline ran\n", engine.c_str());
    return true;
}

// The engines --list-engines names, one a line, for programs that run them all.
const char* const kEngines[] = {"vx",  "vx-gray",    "vx-luma", "fpbd",  "fpbd-full", "fbm3d",
                                "fdct", "streamline", "tv",      "layer", "raw-layer"};

using LayerSettings = std::map<std::string, float>;

// A new standard layer with every parameter named in settings set, and its
// input; the layer is null when an identifier names no parameter of it.
struct LayerRun {
    std::shared_ptr<VXLayer> layer;
    std::shared_ptr<VXImage> input;
};

LayerRun prepareLayer(const LayerSettings& settings, const Photo& photo) {
    VXEffectCatalogue::registerClasses();
    LayerRun run{VXLayer::corvaneLayer(), nullptr};
    std::size_t found = 0;
    for (const auto& group : run.layer->groups())
        for (const auto& effect : group->effects())
            for (const auto& [id, value] : settings)
                if (auto p = effect->parameterWithIdentifier(id)) {
                    p->setValue(value);
                    ++found;
                }
    if (found < settings.size()) return {};
    run.input = std::make_shared<VXImage>(std::uint64_t(photo.width), std::uint64_t(photo.height));
    const std::vector<float> argb = toARGB(photo);
    std::memcpy(run.input->data(), argb.data(), argb.size() * sizeof(float));
    return run;
}

// The layer's full-size render, from its input to its output.
void runLayer(const LayerRun& run, Photo& output) {
    const double w = double(run.input->imageWidth()), h = double(run.input->imageHeight());
    std::shared_ptr<VXImage> result;
    runSynchronouslyOnImageProcessingQueue([&] {
        run.layer->setInputImage(run.input, nullptr, {w, h}, vx::Rect(0, 0, w, h));
        result = run.layer->processImageNoCache();
    });
    fromARGB(std::vector<float>(result->data(), result->data() + std::size_t(w * h * 4)), output);
}

// Amount of the multi-scale engine per grey level of noise (its threshold is
// 0.2 × amount against a mean squared patch difference). Chosen on coffee.png
// at σ 5 to 50: the reduced chroma of the colour-only entry has about a third
// of the noise, the full-colour entry sees all of it.
constexpr float kFpbdAmountPerGreyLevel = 0.01f;
constexpr float kFpbdFullAmountPerGreyLevel = 0.04f;

// Total-variation amount and streamline spread per noise deviation (variance),
// chosen on astronaut.png at σ 25.
constexpr float kTvAmountPerDeviation = 10.0f;
constexpr float kStreamlineSpreadPerVariance = 40.0f;

// Runs the engine and answers false for an unknown name.
bool runEngine(const std::string& engine, float amount, const Photo& input, Photo& output) {
    if (runGPUEngine(engine, amount, input, output)) return true;
    const int w = input.width, h = input.height;
    if (engine == "vx" || engine == "vx-luma") {
        std::vector<float> source = toARGB(input);
        std::vector<float> destination(source.size(), 1.0f);
        if (engine == "vx") {
            const std::vector<float> guide = source;
            vx_denoise(source.data(), guide.data(), destination.data(), w, h, amount);
        } else {
            vx_denoise_luma(source.data(), destination.data(), w, h, amount);
        }
        fromARGB(destination, output);
        return true;
    }
    if (engine == "vx-gray") {
        const std::size_t count = static_cast<std::size_t>(w) * h;
        std::vector<float> plane(count), denoised(count);
        for (int c = 0; c < input.channels; ++c) {
            for (std::size_t p = 0; p < count; ++p) plane[p] = input.pixels[p * input.channels + c];
            vx_denoise_gray(plane.data(), plane.data(), denoised.data(), w, h, amount);
            for (std::size_t p = 0; p < count; ++p) output.pixels[p * input.channels + c] = denoised[p];
        }
        return true;
    }
    if (engine == "fpbd" || engine == "fpbd-full") {
        const float fpbdAmount =
            amount * 100.0f * (engine == "fpbd" ? kFpbdAmountPerGreyLevel : kFpbdFullAmountPerGreyLevel);
        std::vector<float> source = toARGB(input);
        std::vector<float> destination(source.size(), 1.0f);
        if (engine == "fpbd")
            fpbd_denoise_color_only(source.data(), source.data(), destination.data(), w, h, 0.75f, 0.0f, 0.0f, 0.01f,
                                    0.28f, fpbdAmount, 0.3f);
        else
            fpbd_denoise(source.data(), source.data(), destination.data(), w, h, 0.7f, 0.0f, fpbdAmount);
        fromARGB(destination, output);
        return true;
    }
    if (engine == "fbm3d") {
        // Hard threshold of about 2.7 noise deviations on the unnormalised
        // 16-block group transform (which scales the noise by 4).
        const float threshold = 10.8f * amount * 100.0f / 255.0f;
        std::vector<float> pixels = toARGB(input);
        fbm3d_denoise(pixels.data(), pixels.data(), w, h, threshold);
        fromARGB(pixels, output);
        return true;
    }
    const float sigma = amount * 100.0f / 255.0f;  // noise deviation on the 0–1 scale
    if (engine == "fdct") {
        // Hard threshold of 2.7 deviations on the orthonormal 8 × 8 DCT.
        std::vector<float> pixels = toARGB(input);
        fdct_denoise(pixels.data(), pixels.data(), w, h, 2.7f * sigma);
        fromARGB(pixels, output);
        return true;
    }
    if (engine == "tv") {
        // Regularisation weight growing with the noise; 11 outer iterations.
        std::vector<float> pixels = toARGB(input);
        tv_denoise(pixels.data(), pixels.data(), w, h, kTvAmountPerDeviation * sigma, 0.2f);
        fromARGB(pixels, output);
        return true;
    }
    if (engine == "streamline") {
        // Five steps each way; the weight falls to 1/e for a difference of
        // about 2.3 noise deviations.
        std::vector<float> pixels = toARGB(input);
        denoiseF(pixels.data(), pixels.data(), w, h, 0.25f, kStreamlineSpreadPerVariance * sigma * sigma);
        fromARGB(pixels, output);
        return true;
    }
    return false;
}

bool isDng(const std::string& path) { return hasExtension(path, {".dng"}); }

// --engine preset:NAME on an already read photo (standard layer) or a DNG
// (RAW layer); answers false with the reason in error.
bool runPresetEngine(const std::string& presetName, const std::string& inputPath, const std::optional<Photo>& input,
                     Photo& output, std::string& error) {
    std::shared_ptr<VXImage> source;
    if (input) {
        std::vector<float> rgb(static_cast<std::size_t>(input->width) * input->height * 3);
        for (std::size_t p = 0; p < rgb.size() / 3; ++p)
            for (int c = 0; c < 3; ++c) rgb[3 * p + c] = input->pixels[p * input->channels + (input->channels == 3 ? c : 0)];
        source = preset_render::imageFromRGB(rgb, input->width, input->height);
    } else {
        preset_render::registerCatalogue();
        vx::Error loadError;
        source = VXImage::imageWithURL(inputPath, &loadError);
        if (!source) {
            error = inputPath + ": " + loadError.toString();
            return false;
        }
    }
    const bool raw = VXPresetManager::isRawPhoto(*source);
    auto preset = preset_render::shippedPreset(presetName, raw);
    if (!preset) {
        error = "no shipped preset named " + presetName;
        return false;
    }
    auto parameters = preset->parameters();
    const VXPresetParameterMap none;
    auto rendered = preset_render::render(source, parameters ? *parameters : none);
    if (!rendered) {
        error = "the render produced no image";
        return false;
    }
    output.width = int(rendered->imageWidth());
    output.height = int(rendered->imageHeight());
    output.channels = 3;
    output.pixels = preset_render::rgbFromImage(*rendered);
    return true;
}

// A clean DNG developed by a new RAW layer (no noise reduction): the
// reference a preset's result on the noisy DNG of the same scene is measured against.
std::optional<Photo> developedReference(const std::string& path, std::string& error) {
    preset_render::registerCatalogue();
    vx::Error loadError;
    auto source = VXImage::imageWithURL(path, &loadError);
    if (!source) {
        error = path + ": " + loadError.toString();
        return std::nullopt;
    }
    auto developed = preset_render::render(source, {});
    if (!developed) {
        error = path + ": the render produced no image";
        return std::nullopt;
    }
    return Photo{int(developed->imageWidth()), int(developed->imageHeight()), 3, preset_render::rgbFromImage(*developed)};
}

double psnr(const Photo& result, const Photo& reference) {
    double squared = 0;
    for (std::size_t k = 0; k < result.pixels.size(); ++k) {
        const double d = std::clamp(result.pixels[k], 0.0f, 1.0f) - double(reference.pixels[k]);
        squared += d * d;
    }
    const double mse = squared / double(result.pixels.size());
    return mse > 0 ? 10.0 * std::log10(1.0 / mse) : INFINITY;
}

// --- The RAW layer ---

// The photo developed by a new RAW layer with the settings; with
// developmentOnly only the settings of the RAW Processing group (its first
// group) are taken. Colour channels of the result, 0 to 1 not enforced.
std::optional<Photo> developRaw(const std::shared_ptr<VXImage>& image, const LayerSettings& settings,
                                bool developmentOnly) {
    auto layer = VXLayer::corvaneRAWLayer();
    layer->prepareForCamData(image->camData());
    const auto& groups = layer->groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (developmentOnly && g > 0) break;
        for (const auto& effect : groups[g]->effects())
            for (const auto& [id, value] : settings)
                if (auto p = effect->parameterWithIdentifier(id)) p->setValue(value);
    }
    std::shared_ptr<VXImage> out;
    runSynchronouslyOnImageProcessingQueue([&] {
        layer->setInputImage(image, nullptr, image->size(), vx::Rect({0, 0}, image->size()));
        out = layer->processImageNoCache();
    });
    if (!out) return std::nullopt;
    Photo photo{int(out->imageWidth()), int(out->imageHeight()), 3, {}};
    const std::size_t count = std::size_t(photo.width) * photo.height;
    photo.pixels.resize(3 * count);
    for (std::size_t p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c) photo.pixels[3 * p + c] = out->data()[4 * p + 1 + c];
    return photo;
}

std::shared_ptr<VXImage> loadRaw(const std::string& path, std::string& error) {
    vx::Error failure;
    auto image = VXImage::imageWithPath(path, &failure);
    if (!image) {
        error = path + ": " + failure.localizedDescription();
        return nullptr;
    }
    if (!VXIsRawCamData(image->camData())) {
        error = path + ": not a camera RAW file";
        return nullptr;
    }
    image->convertToExportMode();
    return image;
}

int runRawLayer(const LayerSettings& settings, const std::string& reference,
                const std::vector<std::string>& paths) {
    VXEffectCatalogue::registerClasses();
    std::string error;
    auto input = loadRaw(paths[0], error);
    std::shared_ptr<VXImage> clean;
    if (input && !reference.empty()) clean = loadRaw(reference, error);
    if (!input || (!reference.empty() && !clean)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (clean && clean->size() != input->size()) {
        std::fprintf(stderr, "%s: its size differs from the input's\n", reference.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto output = developRaw(input, settings, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!output) {
        std::fprintf(stderr, "%s: the layer gave no image\n", paths[0].c_str());
        return 1;
    }
    if (!writePhoto(paths[1], *output, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double megapixels = double(output->width) * output->height / 1e6;
    std::printf("engine=raw-layer");
    for (const auto& [id, value] : settings) std::printf(" %s=%g", id.c_str(), value);
    if (clean) {
        const auto target = developRaw(clean, settings, true);
        const auto developed = developRaw(input, settings, true);
        if (target && developed)
            std::printf(" psnr_input_db=%.3f psnr_db=%.3f", psnr(*developed, *target), psnr(*output, *target));
    }
    std::printf(" seconds=%.3f mp_per_s=%.3f\n", seconds, megapixels / seconds);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: denoise_bench --engine vx|vx-gray|vx-luma|fpbd|fpbd-full|fbm3d|fdct|streamline|tv --sigma S [--threads N] [--reference CLEAN] "
                 "INPUT OUTPUT\n"
                 "       denoise_bench --engine preset:NAME [--threads N] [--reference CLEAN] INPUT(PNG, TIFF or DNG) OUTPUT\n"
                 "       denoise_bench --engine layer [--set IDENTIFIER=VALUE ...] [--threads N] [--reference CLEAN] "
                 "INPUT OUTPUT\n"
                 "       denoise_bench --engine raw-layer [--set IDENTIFIER=VALUE]... [--threads N] "
                 "[--reference CLEAN.dng] INPUT.dng OUTPUT\n"
                 "       denoise_bench --list-engines\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string engine, reference;
    std::vector<std::string> paths;
    double sigma = -1;
    int threads = 0;
    LayerSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list-engines") {
            for (const char* name : kEngines) std::printf("%s\n", name);
            return 0;
        }
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--set") {
            const char* v = value();
            const char* equals = v ? std::strchr(v, '=') : nullptr;
            if (!equals || equals == v) return usage();
            settings[std::string(v, equals)] = static_cast<float>(std::atof(equals + 1));
        } else if (arg == "--engine" || arg == "--sigma" || arg == "--threads" || arg == "--reference") {
            const char* v = value();
            if (!v) return usage();
            if (arg == "--engine")
                engine = v;
            else if (arg == "--sigma")
                sigma = std::atof(v);
            else if (arg == "--threads")
                threads = std::atoi(v);
            else
                reference = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    const bool presetEngine = engine.rfind("preset:", 0) == 0;
    const bool layer = engine == "layer";
    const bool rawLayer = engine == "raw-layer";
    if ((layer || rawLayer || presetEngine) && sigma < 0) sigma = 0;
    if (!layer && !rawLayer && !settings.empty()) return usage();
    if (engine.empty() || sigma < 0 || paths.size() != 2 || threads < 0) return usage();

    std::optional<tbb::global_control> limit;
    if (threads > 0) limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    if (rawLayer) return runRawLayer(settings, reference, paths);

    std::string error;
    const bool dngInput = presetEngine && isDng(paths[0]);
    const auto input = dngInput ? std::nullopt : readPhoto(paths[0], error);
    if (!input && !dngInput) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::optional<Photo> clean;
    if (!reference.empty()) {
        clean = presetEngine && isDng(reference) ? developedReference(reference, error) : readPhoto(reference, error);
        if (!clean) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (input && (clean->width != input->width || clean->height != input->height || clean->channels != input->channels)) {
            std::fprintf(stderr, "%s: its size or channels differ from the input's\n", reference.c_str());
            return 1;
        }
    }

    Photo output = input ? *input : Photo{};
    // The engines' noise level is amount × 100 grey levels of an 8-bit scale.
    const float amount = static_cast<float>(sigma / 100.0);
    LayerRun layerRun;
    if (layer) {
        layerRun = prepareLayer(settings, *input);
        if (!layerRun.layer) {
            std::fprintf(stderr, "layer: an identifier of --set names no parameter of the standard layer\n");
            return usage();
        }
    }
    const auto start = std::chrono::steady_clock::now();
    if (presetEngine) {
        if (!runPresetEngine(engine.substr(7), paths[0], input, output, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else if (layer) {
        runLayer(layerRun, output);
    } else if (!runEngine(engine, amount, *input, output)) {
        std::fprintf(stderr, "unknown engine %s\n", engine.c_str());
        return usage();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (clean && (clean->width != output.width || clean->height != output.height)) {
        std::fprintf(stderr, "%s: its size differs from the result's\n", reference.c_str());
        return 1;
    }
    if (clean && clean->channels != output.channels) {
        // A grey reference against a colour result (or the reverse): compare colour with colour.
        std::fprintf(stderr, "%s: its channels differ from the result's\n", reference.c_str());
        return 1;
    }

    if (!writePhoto(paths[1], output, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double megapixels = double(output.width) * output.height / 1e6;
    std::printf("engine=%s", engine.c_str());
    if (layer)
        for (const auto& [id, value] : settings) std::printf(" %s=%g", id.c_str(), value);
    else if (!presetEngine)
        std::printf(" sigma=%g", sigma);
    if (clean) std::printf(" psnr_db=%.3f", psnr(output, *clean));
    std::printf(" seconds=%.3f mp_per_s=%.3f\n", seconds, megapixels / seconds);
    return 0;
}
