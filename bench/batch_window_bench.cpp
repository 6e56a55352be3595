// The batch window's road over ten photographs: each file processed and
// written in a layer stack of its own (BatchCommand::processFile, as the
// window runs it), with the time and the resident memory after every file.
// Flat figures mean nothing of one file is kept for the next.
//
//   batch_window_bench [megapixels, default 12] [files, default 10]
#include "BenchImages.h"
#include "BenchMemory.h"
#include "app/batch/BatchCommand.h"
#include "app/batch/VXBatchImageProcessor.h"
#include "engine/VXLayerCoordinator.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double megapixels = argc > 1 ? std::atof(argv[1]) : 12.0;
    const int files = argc > 2 ? std::atoi(argv[2]) : 10;
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4.0 / 3.0)));
    const int height = width * 3 / 4;

    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "quenara-batch-bench-XXXXXX").string();
    const fs::path folder = ::mkdtemp(templ.data());
    std::vector<std::string> sources;
    for (int i = 0; i < files; ++i) {
        sources.push_back((folder / ("photo" + std::to_string(i) + ".jpg")).string());
        if (!writeBenchJpeg(sources.back(), width, height)) return 1;
    }
    fs::create_directory(folder / "out");

    VXLayerCoordinator::setShouldPostNotifications(false);
    VXBatchImageProcessor processor;
    vx::Dictionary settings;
    settings.set(kVXBatchSettingsPathAutoNoiseReduction, vx::Value(true));
    std::printf("%d files of %d x %d (%.1f MP), automatic noise reduction, JPEG out\n", files, width, height,
                width * height / 1e6);
    std::printf("file  seconds  resident MB\n");
    for (int i = 0; i < files; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string target = (folder / "out" / ("photo" + std::to_string(i) + ".jpeg")).string();
        vx::Status status = BatchCommand::processFile(processor, sources[std::size_t(i)], "public.jpeg", target, 0, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!status) {
            std::fprintf(stderr, "%s: %s\n", sources[std::size_t(i)].c_str(), status.error().localizedDescription().c_str());
            return 1;
        }
        std::printf("%4d  %7.2f  %11.0f\n", i + 1, seconds, residentMB());
    }
    std::printf("peak resident MB: %.0f\n", peakResidentMB());
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
