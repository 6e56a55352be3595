// The RAW presets measured through the program's own road:
//   raw_presets_batch [--quenara PATH] [--testdata DIR] [--keep DIR]
// For every camera band of the calibration, synthetic DNGs of the RAW
// calibration's photographs (the face and the studio backdrop; their noise,
// black and white levels and seeds as calibrate_presets makes them) with each
// dedicated sensor's noise at the band's ISO speed go through `quenara
// --batch` twice: with automatic noise reduction (the preset the program
// chooses for the file) and with a user preset that leaves every slider at its
// default (the untouched development). The noiseless DNG of each photograph,
// developed untouched, is the reference. Prints one row a band: the mean PSNR
// untouched and with the preset, the gain, and the smallest gain of any file. Three runs of the program in all (each
// file still starts a decoder helper), with the user data and caches in a folder of its own.

#include "BenchEnvironment.h"
#include "CalibrationCases.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXParameter.h"
#include "support/DngWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    int status = -1;
    std::string out, err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program with the given arguments, its user data and caches below `home`.
Run quenara(const std::string& binary, std::vector<std::string> args, const fs::path& home) {
    args.insert(args.begin(), binary);
    std::vector<std::string> environment = bench::environmentBelow(home);
    std::vector<char*> argv = bench::pointersTo(args), envp = bench::pointersTo(environment);
    const fs::path outPath = home / "run.out", errPath = home / "run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run run;
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + binary;
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

vx::test::LinearImage linearOf(const calibration::Photo& photo) {
    vx::test::LinearImage linear{photo.image.width, photo.image.height, std::vector<float>(photo.image.rgb.size())};
    for (std::size_t k = 0; k < photo.image.rgb.size(); ++k)
        linear.rgb[k] = float(noise_model::srgbToLinear(photo.image.rgb[k]));
    return linear;
}

std::string fileStem(const std::string& text) {
    std::string out;
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return out;
}

struct File {
    std::string stem, photo;
    std::size_t band;
};

int usage() {
    std::fprintf(stderr, "usage: raw_presets_batch [--quenara PATH] [--testdata DIR] [--keep DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QUENARA_BINARY
    std::string binary = QUENARA_BINARY;
#else
    std::string binary = "quenara";
#endif
#ifdef QUENARA_TESTDATA
    fs::path testdata = QUENARA_TESTDATA;
#else
    fs::path testdata = "testdata";
#endif
    fs::path keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quenara" && i + 1 < argc)
            binary = argv[++i];
        else if (arg == "--testdata" && i + 1 < argc)
            testdata = argv[++i];
        else if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            return usage();
    }
    char pattern[] = "/tmp/raw-presets-batch-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path home = keep.empty() ? fs::path(pattern) : keep;
    fs::create_directories(home / "in");

    // The untouched development: a user preset that names one slider at its
    // default, so activating it sets every slider of the layer to its default.
    {
        const fs::path userRoot = home / "xdg" / "Veltrix Software" / "Quenara" / kVXPresetsFolderName;
        VXPresetManager manager((home / "none").string(), userRoot.string());
        VXPresetParameterMap values;
        auto p = VXParameter::parameterWithName("Amount", -100, 100, 0, "VXDetailsEffect_Amount");
        p->setValue(0);
        values["VXDetailsGroup"]["VXDetailsEffect_Amount"] = p;
        vx::Error error;
        if (!manager.createPresetWithName("Bench Untouched", values, &error)) {
            std::fprintf(stderr, "raw_presets_batch: %s\n", error.localizedDescription().c_str());
            return 1;
        }
    }

    std::vector<calibration::Photo> photos;
    std::vector<std::size_t> photoIndexes;
    for (std::size_t i = 0; i < calibration::crops().size(); ++i) {
        const auto& crop = calibration::crops()[i];
        if (std::string(crop.name) != "face" && std::string(crop.name) != "backdrop") continue;
        auto photo = calibration::readCrop(testdata, crop);
        if (!photo) {
            std::fprintf(stderr, "raw_presets_batch: cannot read %s in %s\n", crop.file, testdata.c_str());
            return 1;
        }
        photos.push_back(std::move(*photo));
        photoIndexes.push_back(i);
    }

    std::vector<std::string> cleanFiles, noisyFiles;
    std::vector<File> files;
    for (std::size_t p = 0; p < photos.size(); ++p) {
        const auto linear = linearOf(photos[p]);
        vx::test::DngSpec spec;
        spec.blackLevel = noise_model::kDngBlack;
        spec.whiteLevel = noise_model::kDngWhite;
        const fs::path clean = home / "in" / ("clean-" + photos[p].name + ".dng");
        if (!vx::test::writeDng(clean.string(), linear, spec)) return 1;
        cleanFiles.push_back(clean.string());
        for (std::size_t b = 0; b < calibration::bands().size(); ++b) {
            const calibration::Band& band = calibration::bands()[b];
            if (band.noise != calibration::Noise::Camera) continue;
            for (std::size_t k = 0; k < noise_model::sensors().size(); ++k) {
                const noise_model::Sensor& sensor = noise_model::sensors()[k];
                if (!calibration::takes(calibration::Sensors::Dedicated, sensor)) continue;
                spec.iso = std::uint16_t(std::min(band.iso, 65535.0));
                const double gain = noise_model::dngGain(sensor, band.iso);
                spec.noise = vx::test::SensorNoise{gain, sensor.readNoiseElectrons * gain,
                                                   calibration::seedOf(band.presetName, photoIndexes[p], k)};
                const std::string stem =
                    fileStem(std::string(band.presetName) + " " + sensor.name + " " + photos[p].name);
                const fs::path noisy = home / "in" / (stem + ".dng");
                if (!vx::test::writeDng(noisy.string(), linear, spec)) return 1;
                noisyFiles.push_back(noisy.string());
                files.push_back({stem, photos[p].name, b});
            }
        }
    }

    auto batch = [&](const std::string& folder, std::vector<std::string> options, const std::vector<std::string>& in) {
        std::vector<std::string> args = {"--batch", "-o", (home / folder).string()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), in.begin(), in.end());
        const Run run = quenara(binary, args, home);
        if (run.status != 0)
            std::fprintf(stderr, "raw_presets_batch: quenara exited with %d:\n%s\n", run.status, run.err.c_str());
        return run;
    };
    std::vector<std::string> untouchedInputs = cleanFiles;
    untouchedInputs.insert(untouchedInputs.end(), noisyFiles.begin(), noisyFiles.end());
    if (batch("untouched", {"--preset", "Bench Untouched"}, untouchedInputs).status != 0) return 1;
    const Run automatic = batch("automatic", {}, noisyFiles);
    if (automatic.status != 0) return 1;

    std::map<std::string, noise_model::RGBImage> references;
    for (const auto& photo : photos) {
        auto developed = noise_model::readRGB((home / "untouched" / ("clean-" + photo.name + ".tif")).string());
        if (!developed) return 1;
        references.emplace(photo.name, std::move(*developed));
    }
    struct Row {
        double untouched = 0, preset = 0, worstGain = 1e9;
        int files = 0;
    };
    std::map<std::size_t, Row> rows;
    for (const File& f : files) {
        auto untouched = noise_model::readRGB((home / "untouched" / (f.stem + ".tif")).string());
        auto cleaned = noise_model::readRGB((home / "automatic" / (f.stem + ".tif")).string());
        if (!untouched || !cleaned) {
            std::fprintf(stderr, "raw_presets_batch: no result for %s\n", f.stem.c_str());
            return 1;
        }
        const auto& reference = references.at(f.photo).rgb;
        const double a = noise_model::psnr(untouched->rgb, reference), b = noise_model::psnr(cleaned->rgb, reference);
        Row& row = rows[f.band];
        row.untouched += a;
        row.preset += b;
        row.worstGain = std::min(row.worstGain, b - a);
        ++row.files;
    }
    std::printf("| band | ISO | files | untouched dB | preset dB | gain dB | smallest gain dB |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto& [b, row] : rows) {
        const calibration::Band& band = calibration::bands()[b];
        std::printf("| %s | %d | %d | %.2f | %.2f | %+.2f | %+.2f |\n", band.presetName, int(band.iso), row.files,
                    row.untouched / row.files, row.preset / row.files, (row.preset - row.untouched) / row.files,
                    row.worstGain);
    }
    if (keep.empty()) fs::remove_all(home);
    return 0;
}
