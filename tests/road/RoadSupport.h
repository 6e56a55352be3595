#pragma once
// What the road tests need around the program: running it (and exiftool) as a
// child process with its output captured, photographs written for the test,
// and image comparison.

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace road {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test's environment with `env`'s entries added (or replacing the test's own).
inline std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    return environment;
}

// The strings as a null-terminated array for exec and spawn (valid while they are).
inline std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// argv[0] is looked up on PATH; env entries are added to (or replace) the test's environment.
inline Outcome runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const fs::path& scratch) {
    const std::vector<std::string> environment = environmentWith(env);
    std::vector<char*> cargv = pointersTo(argv), cenv = pointersTo(environment);

    const fs::path outPath = scratch / "child.out", errPath = scratch / "child.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome result;
    const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// One tag as exiftool prints its value ("" when absent).
inline std::string exif(const fs::path& file, const std::string& tag, const fs::path& scratch) {
    Outcome r = runProcess({"exiftool", "-s3", "-" + tag, file.string()}, {}, scratch);
    std::string v = r.out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
}

// An 8-bit sRGB scene with flat areas, ramps and hard edges, so noise
// reduction has both something to remove and something to keep.
struct Scene {
    int width = 0, height = 0;
    std::vector<float> rgb;  // 0..1, rows top-down

    static Scene make(int w, int h) {
        Scene s{w, h, std::vector<float>(std::size_t(w) * h * 3)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &s.rgb[(std::size_t(y) * w + x) * 3];
                const float ramp = 0.2f + 0.5f * float(x) / float(w);
                const bool block = ((x / 40) + (y / 30)) % 2 == 0;
                p[0] = block ? ramp : 0.7f - 0.3f * float(y) / float(h);
                p[1] = block ? 0.45f : ramp * 0.8f;
                p[2] = block ? 0.6f - 0.3f * float(y) / float(h) : 0.35f;
            }
        return s;
    }
    // Gaussian noise of sigma (0..1 units), seeded; clipped to 0..1.
    Scene noisy(float sigma, unsigned seed) const {
        Scene n = *this;
        std::mt19937 rng(seed);
        std::normal_distribution<float> d(0.f, sigma);
        for (float& v : n.rgb) v = std::clamp(v + d(rng), 0.f, 1.f);
        return n;
    }
};

// Writes the scene as 8 or 16 bits with the given attributes (metadata, orientation, quality).
inline void writeScene(const Scene& s, const fs::path& path, int bits,
                       const std::map<std::string, std::string>& textAttributes = {},
                       const std::map<std::string, int>& intAttributes = {}) {
    OIIO::ImageSpec spec(s.width, s.height, 3, bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8);
    for (const auto& [k, v] : textAttributes) spec.attribute(k, v);
    for (const auto& [k, v] : intAttributes) spec.attribute(k, v);
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << path;
    ASSERT_TRUE(out->open(path.string(), spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, s.rgb.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

struct Picture {
    int width = 0, height = 0, channels = 0, bits = 0;
    std::vector<float> pixels;  // first three channels, 0..1
};

inline Picture readPicture(const fs::path& path) {
    Picture p;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) return p;
    const auto& spec = in->spec();
    p.width = spec.width;
    p.height = spec.height;
    p.channels = spec.nchannels;
    p.bits = int(spec.format.size() * 8);
    std::vector<float> all(std::size_t(spec.width) * spec.height * spec.nchannels);
    in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data());
    p.pixels.resize(std::size_t(spec.width) * spec.height * 3);
    for (std::size_t i = 0; i < std::size_t(spec.width) * spec.height; ++i)
        for (int c = 0; c < 3; ++c) p.pixels[i * 3 + c] = all[i * spec.nchannels + std::min(c, spec.nchannels - 1)];
    return p;
}

inline double psnr(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse > 0 ? 10.0 * std::log10(1.0 / mse) : 99.0;
}

inline double meanAbsoluteDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(double(a[i]) - b[i]);
    return sum / double(a.size());
}

// A scratch folder of one test, and the program run in it with the test's own
// user data and resources folders, so no preset of the machine's user takes part.
class ScratchRoadTest : public ::testing::Test {
protected:
    explicit ScratchRoadTest(const char* prefix) : prefix_(prefix) {}
    void SetUp() override {
        std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "in");
        fs::create_directories(root / "xdg");
        fs::create_directories(root / "res");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    Outcome quenara(std::vector<std::string> args) {
        args.insert(args.begin(), QUENARA_BINARY);
        return runProcess(args,
                          {{"XDG_DATA_HOME", (root / "xdg").string()},
                           {"XDG_CACHE_HOME", (root / "xdg" / "cache").string()},
                           {"QUENARA_RESOURCES", (root / "res").string()}},
                          root);
    }
    Outcome batch(const fs::path& output, std::vector<std::string> files, std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"--batch", "-o", output.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), files.begin(), files.end());
        return quenara(args);
    }
    fs::path in(const std::string& name) const { return root / "in" / name; }
    std::string tag(const fs::path& file, const std::string& name) { return exif(file, name, root); }

    fs::path root;

private:
    std::string prefix_;
};

}  // namespace road
