// A 24 MP 16-bit TIFF result of a photo whose EXIF block is little-endian,
// then of one whose block is big-endian (a result is written in its block's
// byte order, so the second one's pixels are turned): the peak resident
// memory and the processor time of each, in a process of its own.
//
//   tiff16_export_bench [--quenara PATH] [--photo JPEG] [--runs N] [--keep DIR]
//                       [--writer-only | --batch-only]
//
// "batch": `quenara --batch --format tiff --depth 16` on a 6000 x 4000 JPEG
// (the whole road: decoding, the proposed preset's render, the writer), its
// peak RSS the largest of the program and the helpers it waited for, its
// processor time theirs together. The bench's own photo is grainy, as a
// photo taken at a high ISO speed is, so that its 16-bit TIFF (near 190 MB)
// is larger than its pixels; --photo takes another JPEG, its EXIF replaced
// by the bench's block (the shared test photo made 24 MP:
//   oiiotool ../shared/testdata/astronaut.png --resize 6000x4000 -o /tmp/photo24.jpg).
// "writer": the writer alone (the encoder and the metadata, then the atomic
// write) on a 6000 x 4000 16-bit RGB bitmap with the photo's metadata; its
// peak beside the bitmap's own memory. Another build's program (--quenara)
// gives the batch's figures before a change.

#include "app/export/VXImageFileWriter.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchMemory.h"
#include "platform/ColorSpace.h"
#include "platform/ImageSource.h"
#include "platform/metadata/ImageMetadataReader.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000, kHeight = 4000;

// A camera's EXIF block in either byte order: its first directory (make,
// model, orientation, resolution, date) and an EXIF directory (exposure,
// ISO speed, dates, a maker's note of bytes).
std::vector<std::uint8_t> exifBlock(bool big) {
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint32_t v) {
        if (big)
            b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (big) {
            u16(v >> 16), u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF), u16(v >> 16);
        }
    };
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;  // in the block's order
    };
    auto ascii = [](std::uint16_t tag, const std::string& s) {
        std::vector<std::uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return Entry{tag, 2, std::uint32_t(v.size()), v};
    };
    auto number = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t n, std::uint32_t d = 0) {
        std::vector<std::uint8_t> saved;
        std::swap(saved, b);
        if (type == 3) {
            u16(n), u16(0);
        } else {
            u32(n);
            if (type == 5) u32(d);
        }
        std::vector<std::uint8_t> v;
        std::swap(v, b);
        b = std::move(saved);
        if (type == 3) v.resize(2);
        return Entry{tag, type, 1, v};
    };
    auto directory = [&](std::vector<Entry> entries, std::uint32_t at) {
        // Values past the entries, each at an even offset.
        std::uint32_t values = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
        std::vector<std::uint8_t> tail;
        u16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) {
            u16(e.tag), u16(e.type), u32(e.count);
            if (e.value.size() <= 4) {
                std::vector<std::uint8_t> v = e.value;
                v.resize(4);
                b.insert(b.end(), v.begin(), v.end());
            } else {
                u32(values + std::uint32_t(tail.size()));
                tail.insert(tail.end(), e.value.begin(), e.value.end());
                if (tail.size() % 2) tail.push_back(0);
            }
        }
        u32(0);
        b.insert(b.end(), tail.begin(), tail.end());
    };
    if (big)
        b = {'M', 'M', 0, 42, 0, 0, 0, 8};
    else
        b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::vector<Entry> ifd0 = {ascii(0x010F, "Quenara Labs"),
                               ascii(0x0110, "Bench B1"),
                               number(0x0112, 3, 1),
                               number(0x011A, 5, 300, 1),
                               number(0x011B, 5, 300, 1),
                               number(0x0128, 3, 2),
                               ascii(0x0132, "2024:05:01 10:00:00"),
                               number(0x8769, 4, 0)};
    std::string note = "QLABS";
    note.resize(600, '\x5A');
    std::vector<Entry> exif = {number(0x829A, 5, 1, 250), number(0x829D, 5, 28, 10), number(0x8827, 3, 1600),
                               ascii(0x9003, "2024:05:01 10:00:00"),
                               Entry{0x927C, 7, std::uint32_t(note.size()), {note.begin(), note.end()}}};
    // The EXIF directory follows the first one, whose size is known before it is written.
    std::size_t ifd0Size = 2 + 12 * ifd0.size() + 4;
    for (const Entry& e : ifd0)
        if (e.value.size() > 4) ifd0Size += e.value.size() + e.value.size() % 2;
    ifd0.back() = number(0x8769, 4, std::uint32_t(8 + ifd0Size));
    directory(ifd0, 8);
    directory(exif, std::uint32_t(b.size()));
    return b;
}

// A 6000 x 4000 JPEG textured as a photograph, with the grain of a high ISO speed.
std::vector<std::uint8_t> benchJpeg(const fs::path& scratch) {
    OIIO::ImageSpec spec(kWidth, kHeight, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("CompressionQuality", 95);
    std::vector<unsigned char> px(std::size_t(kWidth) * kHeight * 3);
    std::uint32_t noise = 12345;
    auto grain = [&] {
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
            noise = noise * 1664525u + 1013904223u;
            sum += int(noise >> 24);
        }
        return (sum - 510) * 38 / 148;  // near-Gaussian, about 38 levels either way
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                px[(std::size_t(y) * kWidth + x) * 3 + c] =
                    (unsigned char)std::clamp(int(x / 30 + y / 20 + c * 30) % 200 + 28 + grain(), 0, 255);
    auto out = OIIO::ImageOutput::create(scratch.string());
    if (!out || !out->open(scratch.string(), spec) || !out->write_image(OIIO::TypeDesc::UINT8, px.data()) ||
        !out->close())
        return {};
    std::ifstream in(scratch, std::ios::binary);
    std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
    fs::remove(scratch);
    return jpeg;
}

// The JPEG (the bench's own, or the one given) with the block in an APP1
// segment behind its start, in place of any EXIF segment it had.
bool writePhoto(const fs::path& path, const std::string& given, bool bigEndian) {
    std::vector<std::uint8_t> jpeg;
    if (given.empty()) {
        jpeg = benchJpeg(path.string() + ".plain.jpg");
    } else {
        std::ifstream in(given, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    const std::vector<std::uint8_t> block = exifBlock(bigEndian);
    const std::size_t length = block.size() + 8;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), block.begin(), block.end());
    // The segments before the scan, less any EXIF segment; the rest as it is.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t size = 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (at + size > jpeg.size()) break;
        const bool exif = jpeg[at + 1] == 0xE1 && size >= 10 && std::memcmp(&jpeg[at + 4], "Exif\0\0", 6) == 0;
        if (!exif) out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

struct Figures {
    int status = -1;
    double peakMB = 0, cpu = 0, wall = 0;
};

Figures spawn(std::vector<std::string> args, const fs::path& home) {
    std::vector<std::string> environment = bench::environmentBelow(home);
    std::vector<char*> argv = bench::pointersTo(args), envp = bench::pointersTo(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Figures f;
    pid_t pid = -1;
    struct timespec start {
    }, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return f;
    int status = 0;
    struct rusage usage {};
    // The process's own usage with that of the helpers it waited for.
    if (::wait4(pid, &status, 0, &usage) != pid) return f;
    clock_gettime(CLOCK_MONOTONIC, &end);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.peakMB = double(usage.ru_maxrss) / 1024.0;
    f.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    return f;
}

double cpuSeconds() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The writer alone, in this process: prints "peak-MB bitmap-MB cpu-s".
int writerChild(const std::string& photo, const std::string& target) {
    vx::Dictionary properties;
    vx::ImageMetadataReader::readFile(photo, properties);
    properties.set(vx::kImagePropertyDepth, vx::Value(std::int64_t(16)));
    vx::Bitmap bitmap;
    bitmap.width = kWidth, bitmap.height = kHeight;
    bitmap.bitsPerComponent = 16, bitmap.bitsPerPixel = 48;
    bitmap.bytesPerRow = std::size_t(kWidth) * 6;
    bitmap.colorSpace = vx::ColorSpace::sRGB();
    if (!bitmap.allocate()) return 1;
    std::uint32_t noise = 777;
    auto* px = reinterpret_cast<std::uint16_t*>(bitmap.data.get());
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight * 3; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const std::size_t x = (i / 3) % kWidth, y = (i / 3) / kWidth;
        px[i] = std::uint16_t((x * 8 + y * 11 + (i % 3) * 7000) % 60000 + (noise >> 24));
    }
    const double before = peakResidentMB(), cpu = cpuSeconds();
    const vx::Status written = VXImageFileWriter::write(bitmap, target, "public.tiff", &properties);
    const double spent = cpuSeconds() - cpu;
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().localizedDescription().c_str());
        return 1;
    }
    std::printf("%.1f %.1f %.3f\n", peakResidentMB(), before, spent);
    return 0;
}

// The byte order a TIFF result was written in: "II", "MM" or what it holds.
std::string orderOf(const fs::path& tiff) {
    std::ifstream in(tiff, std::ios::binary);
    char two[2] = {};
    if (!in.read(two, 2)) return "none";
    return std::string(two, 2);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--writer-child") return writerChild(argv[2], argv[3]);
#ifdef QUENARA_BINARY
    std::string binary = QUENARA_BINARY;
#else
    std::string binary = "quenara";
#endif
    int runs = 3;
    bool batch = true, writer = true;
    std::string keep, given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quenara" && i + 1 < argc) {
            binary = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--photo" && i + 1 < argc) {
            given = argv[++i];
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--writer-only") {
            batch = false;
        } else if (arg == "--batch-only") {
            writer = false;
        } else {
            std::fprintf(stderr,
                         "usage: tiff16_export_bench [--quenara PATH] [--photo JPEG] [--runs N] [--keep DIR]\n"
                         "       [--writer-only | --batch-only]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string pattern = (fs::temp_directory_path() / "quenara-tiff16-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = keep.empty() ? fs::path(pattern) : fs::path(keep);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("road    EXIF   run  result  peak RSS MB  CPU s   wall s\n");
    for (const bool big : {false, true}) {
        const char* order = big ? "big" : "little";
        const fs::path home = root / order;
        fs::create_directories(home / "out");
        const fs::path photo = home / "photo.jpg";
        if (!writePhoto(photo, given, big)) {
            std::fprintf(stderr, "cannot write %s\n", photo.c_str());
            return 1;
        }
        std::vector<double> peaks, cpus, writerPeaks, writerCPUs;
        for (int run = 0; run < runs; ++run) {
            if (batch) {
                const Figures f = spawn({binary, "--batch", "--format", "tiff", "--depth", "16", "--overwrite", "-o",
                                         (home / "out").string(), photo.string()},
                                        home);
                const std::string result = orderOf(home / "out" / "photo.tif");
                if (f.status != 0)
                    std::fprintf(stderr, "the batch ended with status %d (see %s)\n", f.status,
                                 (home / "run.err").c_str());
                std::printf("batch   %-6s %3d  %-6s  %11.0f  %6.2f  %6.2f\n", order, run + 1, result.c_str(), f.peakMB,
                            f.cpu, f.wall);
                peaks.push_back(f.peakMB), cpus.push_back(f.cpu);
            }
            if (writer) {
                const fs::path out = home / "out" / "writer.tif";
                const fs::path figures = home / "writer.out";
                std::vector<std::string> args = {self, "--writer-child", photo.string(), out.string()};
                // The child prints its own figures; the spawn's are the whole process's.
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                posix_spawn_file_actions_addopen(&actions, 1, figures.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                std::vector<char*> cargs;
                for (auto& a : args) cargs.push_back(a.data());
                cargs.push_back(nullptr);
                pid_t pid = -1;
                int status = -1;
                if (posix_spawn(&pid, self.c_str(), &actions, nullptr, cargs.data(), environ) == 0)
                    ::waitpid(pid, &status, 0);
                posix_spawn_file_actions_destroy(&actions);
                double peak = 0, bitmapPeak = 0, cpu = 0;
                std::ifstream in(figures);
                if (!(in >> peak >> bitmapPeak >> cpu) || status != 0) {
                    std::fprintf(stderr, "the writer failed (status %d)\n", status);
                    continue;
                }
                std::printf("writer  %-6s %3d  %-6s  %11.0f  %6.2f           (%.0f MB before writing)\n", order,
                            run + 1, orderOf(out).c_str(), peak, cpu, bitmapPeak);
                writerPeaks.push_back(peak), writerCPUs.push_back(cpu);
            }
        }
        if (batch) std::printf("batch   %-6s median        %11.0f  %6.2f\n", order, median(peaks), median(cpus));
        if (writer)
            std::printf("writer  %-6s median        %11.0f  %6.2f\n", order, median(writerPeaks), median(writerCPUs));
    }
    if (keep.empty()) fs::remove_all(root);
    return 0;
}
