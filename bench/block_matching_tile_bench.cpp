// The block-matching kernel on single bordered tiles of the colour engine's
// size (512 + 2 × 17 pixels a side): the matching on the guide plane, then
// the filter of the three colour planes, timed per tile, and the kernel's
// matches and estimates kept or compared to the bit.
//
//   block_matching_tile_bench [--threads N] [--repeat R] [--lanes L] [--own-thread] [--dump FILE | --check FILE]
//                             [--photo PNG] [--only TILE]
//
// The fixed tiles: a photograph (the astronaut test photo, or --photo) with
// noise, a synthetic scene of gradients and edges with noise, and a tile of a
// few grey levels whose distances tie everywhere. --dump writes every tile's
// matches and estimates to FILE; --check compares them with such a file and
// fails on the first difference, so a change to the kernel can be shown to
// leave its results unchanged. The time is the median of R runs of a whole
// tile (matching and three planes) after one untimed run, with the split
// between the two and the processor time of all threads. --only times one
// tile (photo, synthetic or levels), e.g. under callgrind. --lanes L runs L
// copies of each tile at once, each with its own buffers, as the denoiser runs
// the tiles of a screen-sized call; the time is then the wall time of the L
// tiles divided by L, and every copy's results are checked. --own-thread runs
// every stage of a tile on the thread that took it, as the denoiser does when
// each thread has a lane of its own.

#include <OpenImageIO/imageio.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/DenoiseTiling.h"
#include "platform/Parallel.h"

namespace {

constexpr int kSide = 512 + 2 * vx::kVXDenoiseColorBorder;

struct Tile {
    std::string name;
    std::vector<float> guide;
    std::vector<float> threshold;
    std::vector<float> planes[3];
    float sigma;
};

// A deterministic noise source: the same tiles on every machine.
struct Noise {
    std::uint64_t state;
    float uniform() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>((state >> 40) & 0xFFFFFF) / 16777216.0f;
    }
    float gaussian() {  // Irwin–Hall, close enough to a normal for a benchmark
        float s = 0.0f;
        for (int i = 0; i < 12; ++i) s += uniform();
        return s - 6.0f;
    }
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

int mirror(int u, int n) { return vx::denoiseMirror(u, n); }

bool loadPhoto(const std::string& path, int& width, int& height, std::vector<float>& rgb) {
    auto input = OIIO::ImageInput::open(path);
    if (!input) return false;
    const OIIO::ImageSpec& spec = input->spec();
    if (spec.nchannels < 3) return false;
    width = spec.width;
    height = spec.height;
    std::vector<float> all(static_cast<std::size_t>(width) * height * spec.nchannels);
    if (!input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data())) return false;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
        for (int c = 0; c < 3; ++c) rgb[3 * p + c] = all[p * spec.nchannels + c];
    return true;
}

Tile makeTile(const std::string& name, float sigma, std::uint64_t seed,
              const std::function<void(int x, int y, float rgb[3])>& scene, bool variedThreshold) {
    Tile t;
    t.name = name;
    t.sigma = sigma;
    const std::size_t n = static_cast<std::size_t>(kSide) * kSide;
    t.guide.resize(n);
    t.threshold.resize(n);
    for (auto& p : t.planes) p.resize(n);
    Noise noise{seed};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float rgb[3];
            scene(x, y, rgb);
            const std::size_t p = static_cast<std::size_t>(y) * kSide + x;
            for (int c = 0; c < 3; ++c) t.planes[c][p] = rgb[c];
            t.guide[p] = clamp01(0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]);
            t.threshold[p] = variedThreshold ? 0.5f + noise.uniform() : 1.0f;
        }
    return t;
}

std::vector<Tile> fixedTiles(const std::string& photoPath) {
    std::vector<Tile> tiles;
    int pw = 0, ph = 0;
    std::vector<float> photo;
    if (loadPhoto(photoPath, pw, ph, photo)) {
        Noise noise{1};
        const int b = vx::kVXDenoiseColorBorder;
        tiles.push_back(makeTile("photo", 12.0f, 2,
                                 [&](int x, int y, float rgb[3]) {
                                     const int u = mirror(x - b, pw), v = mirror(y - b, ph);
                                     for (int c = 0; c < 3; ++c)
                                         rgb[c] = clamp01(photo[3 * (static_cast<std::size_t>(v) * pw + u) + c] +
                                                          0.05f * noise.gaussian());
                                 },
                                 false));
    } else {
        std::fprintf(stderr, "no photo at %s; the photo tile is left out\n", photoPath.c_str());
    }
    {
        Noise noise{3};
        tiles.push_back(makeTile("synthetic", 20.0f, 4,
                                 [&](int x, int y, float rgb[3]) {
                                     const float base = 0.2f + 0.5f * x / kSide + (((x / 40 + y / 60) & 1) ? 0.2f : 0.0f);
                                     const float ring = std::sin(0.002f * ((x - 270) * (x - 270) + (y - 270) * (y - 270)));
                                     rgb[0] = clamp01(base + 0.1f * ring + 0.08f * noise.gaussian());
                                     rgb[1] = clamp01(0.8f - 0.5f * y / kSide + 0.08f * noise.gaussian());
                                     rgb[2] = clamp01(0.5f * base + 0.05f * ring + 0.08f * noise.gaussian());
                                 },
                                 false));
    }
    {
        Noise noise{5};
        tiles.push_back(makeTile("levels", 8.0f, 6,
                                 [&](int x, int y, float rgb[3]) {
                                     // Four grey levels in blocks, with a flat quarter: ties everywhere.
                                     const bool flat = x < kSide / 2 && y < kSide / 2;
                                     const int level = flat ? 2 : static_cast<int>(noise.uniform() * 4.0f);
                                     for (int c = 0; c < 3; ++c) rgb[c] = 0.25f * level;
                                 },
                                 true));
    }
    return tiles;
}

struct Result {
    std::vector<std::uint32_t> matches;
    std::vector<float> estimates[3];
};

struct Timing {
    double match = 0;
    double filter = 0;
    double cpu = 0;  // processor time of all threads, which waiting for a busy machine does not inflate
};

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool ownThread = false;

Timing runTile(const Tile& t, vx::BlockMatchingBuffers& buffers, Result& out) {
    std::optional<vx::RowsOnThisThread> stay;
    if (ownThread) stay.emplace();
    std::vector<std::uint32_t> columns, rows;
    ind_initialize(columns, kSide - 7, vx::kVXDenoiseReferenceStart, vx::kVXDenoiseReferenceStep);
    ind_initialize(rows, kSide - 7, vx::kVXDenoiseReferenceStart, vx::kVXDenoiseReferenceStep);
    const auto nCol = static_cast<std::uint32_t>(columns.size());
    const auto nRow = static_cast<std::uint32_t>(rows.size());
    out.matches.resize(static_cast<std::size_t>(nCol) * nRow * vx::kVXDenoiseGroupSize);
    Timing timing;
    const double c0 = processorSeconds();
    const auto t0 = Clock::now();
    vx::_denoise_BM_CPU(columns.data(), rows.data(), nCol, nRow, t.guide.data(), kSide, kSide,
                        vx::denoiseMatchingThreshold(t.sigma), out.matches.data());
    const auto t1 = Clock::now();
    for (int c = 0; c < 3; ++c) {
        out.estimates[c].resize(t.guide.size());
        buffers.filterPlane(nCol, nRow, out.matches.data(), t.planes[c].data(), t.threshold.data(),
                            out.estimates[c].data(), kSide, kSide, t.sigma);
    }
    const auto t2 = Clock::now();
    timing.cpu = processorSeconds() - c0;
    timing.match = seconds(t0, t1);
    timing.filter = seconds(t1, t2);
    return timing;
}

// L copies of the tile at once; the times are per tile.
Timing runLanes(const Tile& t, std::vector<std::unique_ptr<vx::BlockMatchingBuffers>>& buffers,
                std::vector<Result>& out) {
    const double c0 = processorSeconds();
    const auto t0 = Clock::now();
    vx::parallelRows(buffers.size(), [&](std::size_t lane) { runTile(t, *buffers[lane], out[lane]); });
    Timing timing;
    const double lanes = static_cast<double>(buffers.size());
    timing.cpu = (processorSeconds() - c0) / lanes;
    timing.filter = seconds(t0, Clock::now()) / lanes;
    return timing;
}

template <typename T>
bool writeVector(std::FILE* f, const std::vector<T>& v) {
    const std::uint64_t n = v.size();
    return std::fwrite(&n, sizeof n, 1, f) == 1 && std::fwrite(v.data(), sizeof(T), v.size(), f) == v.size();
}

template <typename T>
bool readVector(std::FILE* f, std::vector<T>& v) {
    std::uint64_t n = 0;
    if (std::fread(&n, sizeof n, 1, f) != 1 || n > (1ull << 32)) return false;
    v.resize(n);
    return std::fread(v.data(), sizeof(T), n, f) == n;
}

template <typename T>
long firstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return static_cast<long>(i);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 0;
    int repeat = 5;
    int lanes = 1;
    std::string dump, check, only;
    std::string photo = "/work/shared/testdata/astronaut.png";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--threads") threads = std::atoi(next().c_str());
        else if (a == "--repeat") repeat = std::max(1, std::atoi(next().c_str()));
        else if (a == "--lanes")
            lanes = std::max(1, std::atoi(next().c_str()));
        else if (a == "--own-thread")
            ownThread = true;
        else if (a == "--dump") dump = next();
        else if (a == "--check") check = next();
        else if (a == "--photo") photo = next();
        else if (a == "--only") only = next();
        else {
            std::fprintf(stderr,
                         "usage: block_matching_tile_bench [--threads N] [--repeat R] [--lanes L] [--own-thread] "
                         "[--dump FILE | --check "
                         "FILE] [--photo PNG] [--only TILE]\n");
            return 2;
        }
    }
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);

    const std::vector<Tile> tiles = fixedTiles(photo);
    std::vector<std::uint32_t> columns;
    ind_initialize(columns, kSide - 7, vx::kVXDenoiseReferenceStart, vx::kVXDenoiseReferenceStep);
    std::vector<std::unique_ptr<vx::BlockMatchingBuffers>> buffers;
    for (int lane = 0; lane < lanes; ++lane)
        buffers.push_back(std::make_unique<vx::BlockMatchingBuffers>(kSide, kSide, columns.size() * columns.size()));

    std::FILE* dumpFile = dump.empty() ? nullptr : std::fopen(dump.c_str(), "wb");
    std::FILE* checkFile = check.empty() ? nullptr : std::fopen(check.c_str(), "rb");
    if ((!dump.empty() && !dumpFile) || (!check.empty() && !checkFile)) {
        std::fprintf(stderr, "cannot open %s\n", dump.empty() ? check.c_str() : dump.c_str());
        return 2;
    }
    bool identical = true;
    double totalMedian = 0;
    int timed = 0;
    for (const Tile& t : tiles) {
        std::vector<Result> results(static_cast<std::size_t>(lanes));
        Result& result = results[0];
        if (!only.empty() && t.name != only) {
            Result skipped;  // keeps the check file's place
            if (checkFile) {
                readVector(checkFile, skipped.matches);
                for (auto& e : skipped.estimates) readVector(checkFile, e);
            }
            if (dumpFile) {
                std::fprintf(stderr, "--dump keeps every tile; leave out --only\n");
                return 2;
            }
            continue;
        }
        std::vector<double> total, match, filter, cpu;
        auto run = [&] { return lanes == 1 ? runTile(t, *buffers[0], result) : runLanes(t, buffers, results); };
        run();  // warms the caches and the pool; not timed
        for (int r = 0; r < repeat; ++r) {
            const Timing timing = run();
            total.push_back(timing.match + timing.filter);
            match.push_back(timing.match);
            filter.push_back(timing.filter);
            cpu.push_back(timing.cpu);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        totalMedian += median(total);
        if (lanes > 1)
            std::printf("%-10s tile %d x %d: %7.1f ms per tile with %d at once (processor %7.1f ms), median of %d\n",
                        t.name.c_str(), kSide, kSide, 1e3 * median(total), lanes, 1e3 * median(cpu), repeat);
        else
            std::printf(
                "%-10s tile %d x %d: %7.1f ms (matching %6.1f ms, 3 planes %6.1f ms; processor %7.1f ms), median of "
                "%d\n",
                t.name.c_str(), kSide, kSide, 1e3 * median(total), 1e3 * median(match), 1e3 * median(filter),
                1e3 * median(cpu), repeat);
        ++timed;
        if (dumpFile) {
            bool ok = writeVector(dumpFile, result.matches);
            for (const auto& e : result.estimates) ok = ok && writeVector(dumpFile, e);
            if (!ok) {
                std::fprintf(stderr, "cannot write %s\n", dump.c_str());
                return 2;
            }
        }
        if (checkFile) {
            Result expected;
            bool ok = readVector(checkFile, expected.matches);
            for (auto& e : expected.estimates) ok = ok && readVector(checkFile, e);
            if (!ok) {
                std::fprintf(stderr, "%s holds no results for tile %s\n", check.c_str(), t.name.c_str());
                return 2;
            }
            const long m = firstDifference(result.matches, expected.matches);
            if (m >= 0) {
                std::printf("  DIFFERENT matches at %ld\n", m);
                identical = false;
            }
            for (int c = 0; c < 3; ++c) {
                const long e = firstDifference(result.estimates[c], expected.estimates[c]);
                if (e >= 0) {
                    std::printf("  DIFFERENT estimate of plane %d at pixel %ld\n", c, e);
                    identical = false;
                }
            }
            for (int lane = 1; lane < lanes; ++lane) {
                bool same = firstDifference(results[lane].matches, expected.matches) < 0;
                for (int c = 0; c < 3; ++c)
                    same = same && firstDifference(results[lane].estimates[c], expected.estimates[c]) < 0;
                if (!same) {
                    std::printf("  DIFFERENT results of lane %d\n", lane);
                    identical = false;
                }
            }
        }
    }
    std::printf("all tiles: %.1f ms per tile on average (%d threads, %d at once)\n",
                1e3 * totalMedian / std::max(1, timed),
                threads > 0 ? threads : static_cast<int>(tbb::info::default_concurrency()), lanes);
    if (dumpFile) std::fclose(dumpFile);
    if (checkFile) {
        std::fclose(checkFile);
        std::printf(identical ? "identical to %s\n" : "NOT identical to %s\n", check.c_str());
    }
    return identical ? 0 : 1;
}
