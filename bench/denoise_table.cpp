// One table of every denoise_bench engine over a folder of clean PNG photos:
//   denoise_table [--threads N] [--engines a,b,...] [--sigmas 5,10,...] [FOLDER]
// For each photo, each noise level σ (grey levels of an 8-bit scale) and two
// kinds of noise (Gaussian on red, green and blue; Gaussian on the two chroma
// channels only), it writes the noisy photo as an 8-bit PNG with a fixed seed,
// runs denoise_bench (found next to this program) on it and prints the PSNR of
// the input, the PSNR gain, the engine's seconds and megapixels per second.
// It never gates anything.

#include <OpenImageIO/imageio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Pixels travel as Photo values already rounded to 8-bit steps, so the PSNR computed here in
// memory describes the same pixels that the benchmark program reads from the PNG files. Each clean
// photo is written once as the reference, each noisy variant once for all engines, and every
// engine then runs as a child process whose printed line is parsed for its figures. The files
// share one temporary folder and are overwritten from one round to the next, so the runs must stay
// sequential.
extern char** environ;

namespace {

namespace fs = std::filesystem;

#ifdef QUENARA_TESTDATA
const char* const kDefaultFolder = QUENARA_TESTDATA;
#else
// Relative to the current directory, not to the program.
const char* const kDefaultFolder = "../shared/testdata";
#endif

// Red, green and blue, rows packed, 0 to 1 in steps of 1/255.
struct Photo {
    int width = 0;
    int height = 0;
    // Holds width * height * 3 samples; channel c of pixel p is at 3 * p + c.
    std::vector<float> rgb;
};

std::optional<Photo> readPhoto(const fs::path& path) {
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) return std::nullopt;
    const OIIO::ImageSpec& spec = input->spec();
    Photo photo{spec.width, spec.height, {}};
    std::vector<float> samples(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
    if (spec.nchannels < 1 || !input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, samples.data()))
        return std::nullopt;
    photo.rgb.resize(static_cast<std::size_t>(spec.width) * spec.height * 3);
    for (std::size_t p = 0; p < photo.rgb.size() / 3; ++p)
        for (int c = 0; c < 3; ++c) {
            // With one or two channels the first is copied to red, green and blue; channels after
            // the third are dropped.
            const float v = samples[p * spec.nchannels + (spec.nchannels >= 3 ? c : 0)];
            // Snaps to the 8-bit grid, so that writePhoto stores exactly this value: 0.5 becomes
            // 127.5, rounds to 128 and is kept as 128/255.
            photo.rgb[3 * p + c] = static_cast<float>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0);
        }
    return photo;
}

bool writePhoto(const fs::path& path, const Photo& photo) {
    auto output = OIIO::ImageOutput::create(path.string());
    if (!output) return false;
    std::vector<unsigned char> bytes(photo.rgb.size());
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(std::lround(std::clamp(photo.rgb[k], 0.0f, 1.0f) * 255.0f));
    const OIIO::ImageSpec spec(photo.width, photo.height, 3, OIIO::TypeDesc::UINT8);
    return output->open(path.string(), spec) && output->write_image(OIIO::TypeDesc::UINT8, bytes.data()) &&
           output->close();
}

// Rounds to the nearest 1/255 and clips to 0 to 1, as saving to 8 bits would: 1.02 gives 260,
// clipped to 255, hence 1.0.
float quantise(double v) { return static_cast<float>(std::clamp(std::round(v * 255.0), 0.0, 255.0) / 255.0); }

// Gaussian noise of sigma grey levels on every channel, or on Cb and Cr only.
Photo addNoise(const Photo& clean, double sigma, bool chromaOnly, unsigned seed) {
    // A fresh generator for each call makes the noise depend only on the arguments, not on earlier
    // photos.
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, sigma / 255.0);
    Photo noisy = clean;
    for (std::size_t p = 0; p < clean.rgb.size() / 3; ++p) {
        const double r = clean.rgb[3 * p], g = clean.rgb[3 * p + 1], b = clean.rgb[3 * p + 2];
        if (!chromaOnly) {
            for (int c = 0; c < 3; ++c) noisy.rgb[3 * p + c] = quantise(clean.rgb[3 * p + c] + noise(generator));
            continue;
        }
        // Luma is taken from the clean pixel and gets no noise. An offset of 0.1 on Cr moves red
        // by +0.140 and green by -0.071, which cancel in the luma sum; only rounding and clipping
        // in quantise disturb it.
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        const double cb = -0.169 * r - 0.331 * g + 0.5 * b + noise(generator);
        const double cr = 0.5 * r - 0.419 * g - 0.081 * b + noise(generator);
        noisy.rgb[3 * p] = quantise(y + 1.402 * cr);
        noisy.rgb[3 * p + 1] = quantise(y - 0.344 * cb - 0.714 * cr);
        noisy.rgb[3 * p + 2] = quantise(y + 1.772 * cb);
    }
    return noisy;
}

// Both photos must have the same size, since b is indexed by a's length. The peak is 1, so a
// uniform error of 0.1 gives a mean square of 0.01 and 20 dB; identical photos give infinity.
double psnr(const Photo& a, const Photo& b) {
    double squared = 0;
    for (std::size_t k = 0; k < a.rgb.size(); ++k) {
        const double d = double(a.rgb[k]) - b.rgb[k];
        squared += d * d;
    }
    const double mse = squared / double(a.rgb.size());
    return mse > 0 ? 10.0 * std::log10(1.0 / mse) : INFINITY;
}

// Runs a program with the arguments as they are (no shell) and returns its standard output.
std::optional<std::string> run(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is captured; the child's error messages still go to this program's
    // standard error.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which must outlive the spawn call.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading, or read would never report
    // end of file.
    close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // Waiting comes after the output is drained, because a child blocked on a full pipe would
    // never exit. A signal or a non-zero exit status discards the output.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// The value of key=... in a denoise_bench line.
bool field(const std::string& line, const std::string& key, double& value) {
    // The leading space stops a key from matching the tail of a longer one, so a key at the very
    // start of the line is not found.
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return false;
    // Skips the space, the key and the equals sign: for " psnr_db=31.25" the match is at 0 and the
    // number starts at 0 + 7 + 2 = 9.
    value = std::atof(line.c_str() + at + key.size() + 2);
    return true;
}

// Empty items are dropped: "a,,b" gives a and b.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

int usage() {
    std::fprintf(stderr, "usage: denoise_table [--threads N] [--engines a,b,...] [--sigmas 5,10,...] [FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string threads = "0", folder = kDefaultFolder;
    std::vector<std::string> engines;
    std::vector<double> sigmas = {5, 10, 15, 25, 35, 50};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, fails this test and ends in the usage message.
        if ((arg == "--threads" || arg == "--engines" || arg == "--sigmas") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--threads") {
                threads = value;
            } else if (arg == "--engines") {
                engines = splitList(value);
            } else {
                sigmas.clear();
                for (const std::string& s : splitList(value)) sigmas.push_back(std::atof(s.c_str()));
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            folder = arg;
        }
    }

    const std::string bench = (fs::canonical("/proc/self/exe").parent_path() / "denoise_bench").string();
    // Without a choice of engines, the benchmark program is asked for its names, one per line.
    if (engines.empty()) {
        const auto listed = run({bench, "--list-engines"});
        if (!listed) {
            std::fprintf(stderr, "%s: cannot list its engines\n", bench.c_str());
            return 1;
        }
        std::stringstream stream(*listed);
        for (std::string name; std::getline(stream, name);)
            if (!name.empty()) engines.push_back(name);
    }

    std::vector<fs::path> photos;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields no entries and ends in the
    // message below instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".png") photos.push_back(entry.path());
    // Directory order is unspecified, and a photo's position feeds its noise seed, so sorting
    // keeps the results repeatable.
    std::sort(photos.begin(), photos.end());
    if (photos.empty()) {
        std::fprintf(stderr, "%s: no PNG photos\n", folder.c_str());
        return 1;
    }

    // Must be a writable array: mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/denoise_table.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;

    std::printf("%-14s %-6s %5s %-10s %9s %9s %8s %9s %8s\n", "photo", "noise", "sigma", "engine", "in_db", "out_db",
                "gain_db", "seconds", "MP/s");
    int failures = 0;
    unsigned photoIndex = 0;
    for (const fs::path& path : photos) {
        // Counted before reading, so an unreadable photo does not shift the seeds of those after
        // it.
        ++photoIndex;
        const auto clean = readPhoto(path);
        if (!clean) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            ++failures;
            continue;
        }
        const fs::path reference = work / "clean.png";
        if (!writePhoto(reference, *clean)) {
            std::fprintf(stderr, "%s: cannot be written\n", reference.c_str());
            return 1;
        }
        for (const bool chromaOnly : {false, true}) {
            for (const double sigma : sigmas) {
                // Photo 1 at sigma 5 with chroma noise gives 100003 + 80 * 7 + 1 = 100564. Sigma
                // counts in sixteenths of a grey level.
                const unsigned seed = photoIndex * 100003u + unsigned(sigma * 16) * 7u + (chromaOnly ? 1u : 0u);
                const Photo noisy = addNoise(*clean, sigma, chromaOnly, seed);
                const fs::path input = work / "noisy.png", output = work / "denoised.png";
                if (!writePhoto(input, noisy)) {
                    std::fprintf(stderr, "%s: cannot be written\n", input.c_str());
                    return 1;
                }
                const double inputDb = psnr(noisy, *clean);
                for (const std::string& engine : engines) {
                    char sigmaText[32];
                    std::snprintf(sigmaText, sizeof sigmaText, "%g", sigma);
                    const auto line = run({bench, "--engine", engine, "--sigma", sigmaText, "--threads", threads,
                                           "--reference", reference.string(), input.string(), output.string()});
                    double outDb = 0, seconds = 0, rate = 0;
                    // A failed run or a missing figure costs one row and the exit status, not the
                    // rest of the table.
                    if (!line || !field(*line, "psnr_db", outDb) || !field(*line, "seconds", seconds) ||
                        !field(*line, "mp_per_s", rate)) {
                        std::printf("%-14s %-6s %5g %-10s   failed\n", path.filename().c_str(),
                                    chromaOnly ? "chroma" : "gauss", sigma, engine.c_str());
                        ++failures;
                        continue;
                    }
                    std::printf("%-14s %-6s %5g %-10s %9.3f %9.3f %8.3f %9.3f %8.3f\n", path.filename().c_str(),
                                chromaOnly ? "chroma" : "gauss", sigma, engine.c_str(), inputDb, outDb,
                                outDb - inputDb, seconds, rate);
                    // Shows each finished row at once even when the output goes to a file or pipe.
                    std::fflush(stdout);
                }
            }
        }
    }
    fs::remove_all(work, error);
    // Low PSNR never changes the exit status; only unreadable photos and failed runs do.
    return failures == 0 ? 0 : 1;
}
