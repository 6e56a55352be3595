// Writes a synthetic camera DNG of a photo for the RAW benchmarks:
//   make_test_dng [--noise GAIN READ SEED] [--scale N] INPUT.png OUTPUT.dng
// The photo (8- or 16-bit sRGB) is linearised, enlarged N times (bilinear,
// default 2, so it holds no detail finer than the colour filter's cell, as a
// lens draws it), and written as an RGGB mosaic; with --noise, with
// signal-dependent sensor noise (GAIN counts per electron, READ counts of
// read noise, the same SEED the same file). Without --noise the file is the
// clean reference of the same scene.

#include "support/DngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

vx::test::LinearImage enlarged(const vx::test::LinearImage& photo, int scale) {
    vx::test::LinearImage out = vx::test::LinearImage::filled(photo.width * scale, photo.height * scale, {0, 0, 0});
    const float step = 1.0f / float(scale);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const float fx = (float(x) + 0.5f) * step - 0.5f, fy = (float(y) + 0.5f) * step - 0.5f;
            const int x0 = std::clamp(int(std::floor(fx)), 0, std::max(photo.width - 2, 0));
            const int y0 = std::clamp(int(std::floor(fy)), 0, std::max(photo.height - 2, 0));
            const int x1 = std::min(x0 + 1, photo.width - 1), y1 = std::min(y0 + 1, photo.height - 1);
            const float ax = std::clamp(fx - float(x0), 0.f, 1.f), ay = std::clamp(fy - float(y0), 0.f, 1.f);
            for (int c = 0; c < 3; ++c)
                out.pixel(x, y)[c] = (1 - ay) * ((1 - ax) * photo.pixel(x0, y0)[c] + ax * photo.pixel(x1, y0)[c]) +
                                     ay * ((1 - ax) * photo.pixel(x0, y1)[c] + ax * photo.pixel(x1, y1)[c]);
        }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: make_test_dng [--noise GAIN READ SEED] [--scale N] INPUT.png OUTPUT.dng\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vx::test::DngSpec spec;
    int scale = 2;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--noise" && i + 3 < argc) {
            spec.noise = vx::test::SensorNoise{std::atof(argv[i + 1]), std::atof(argv[i + 2]),
                                               std::strtoull(argv[i + 3], nullptr, 10)};
            i += 3;
        } else if (arg == "--scale" && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2 || scale < 1 || scale > 8) return usage();
    auto photo = vx::test::loadLinearPhoto(paths[0]);
    if (!photo.ok()) {
        std::fprintf(stderr, "%s: %s\n", paths[0].c_str(), photo.error().localizedDescription().c_str());
        return 1;
    }
    const auto status = vx::test::writeDng(paths[1], enlarged(*photo, scale), spec);
    if (!status.ok()) {
        std::fprintf(stderr, "%s: %s\n", paths[1].c_str(), status.error().localizedDescription().c_str());
        return 1;
    }
    return 0;
}
