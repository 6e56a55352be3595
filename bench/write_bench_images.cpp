// Writes the inputs of render_bench and of the batch timing:
//   write_bench_images jpeg PATH [WIDTH HEIGHT]   (default 6000 x 4000)
//   write_bench_images dng PATH [WIDTH HEIGHT [ISO]]  (synthetic camera, sensor noise)

#include "BenchImages.h"

#include "support/DngWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes one benchmark input, picked by the first argument: a JPEG made wholly by writeBenchJpeg,
// or a DNG whose scene is built here in linear RGB and handed to writeDng with an ISO and noise
// settings. The exit status is 0 on success, 1 when writing fails and 2 for a wrong command line.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_bench_images jpeg|dng PATH [WIDTH HEIGHT [ISO]]\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    // The size counts only as a pair: a WIDTH without HEIGHT leaves argc at 4, and both defaults
    // stay.
    const int w = argc > 4 ? std::atoi(argv[3]) : 6000;
    const int h = argc > 4 ? std::atoi(argv[4]) : 4000;
    if (kind == "jpeg") return writeBenchJpeg(path, w, h) ? 0 : 1;
    if (kind != "dng") return 2;

    const int iso = argc > 5 ? std::atoi(argv[5]) : 1600;
    vx::test::LinearImage scene;
    scene.width = w;
    scene.height = h;
    scene.rgb.resize(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = scene.pixel(x, y);
            // Sine times cosine lies between -1 and 1, so shade stays between 0.05 and 0.45.
            const float shade = 0.05f + 0.4f * (0.5f + 0.5f * std::sin(x * 0.01f) * std::cos(y * 0.013f));
            const bool block = ((x / 400) + (y / 300)) % 2 == 0;
            p[0] = block ? shade : 0.3f * shade;
            p[1] = shade * 0.9f;
            p[2] = block ? 0.5f * shade : shade;
        }
    vx::test::DngSpec spec;
    spec.iso = std::uint16_t(iso);
    spec.noise = vx::test::SensorNoise{double(iso) / 400.0, 3.0, 1};
    auto written = vx::test::writeDng(path, scene, spec);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().localizedDescription().c_str());
        return 1;
    }
    return 0;
}
