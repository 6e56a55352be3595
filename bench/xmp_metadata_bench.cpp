// xmp_metadata_bench [--quenara PATH] [--properties N,N,...] [--format heic|tif]
//                    [--shapes plain,nowrap,prefix,comment,nodes] [--nodes N] [--timeout S] [--keep DIR]
// HEIC (or TIFF) photos whose XMP packet names N properties of the source's pixels (the
// kind a result must leave out) go through `quenara --batch`; the packet is
// spelt as writers spell it (plain), without the x:xmpmeta wrapper (nowrap),
// with the meta namespace under another prefix (prefix), with a closing
// x:xmpmeta inside a comment (comment), or holds --nodes structs of N fields
// each (nodes, one node each under the limit of one node); for each, the
// CPU time of the program's own process (its decoder helper apart) and of its
// helpers, read from /proc while it runs, and what reached the TIFF result.
// The work on the packet must stay linear or bounded as N grows.
// Another build's program (--quenara) gives the figures before a change.

#include "bench/BenchEnvironment.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures how the CPU time of a photo program grows with the XMP packet in its input. For each
// shape and count, main builds a packet with packetOf, puts it in a small photo through writeHEIC
// or writeTIFF, and has batch run the program on it. While the program lives, batch samples /proc
// through cpuOf and helpersOf, since a process's figures vanish once it has been waited for. Main
// then prints one table row from the Run, the presence of the result file and the first line on
// the program's standard error that mentions XMP.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Builds the packet as text, outermost part first, so the two tests on prefix and nowrap at the
// end must mirror those at the start or the wrapper is left unbalanced. The nodes count matters to
// the "nodes" shape alone; a shape name not tested here comes out as plain.
std::string packetOf(std::size_t properties, const std::string& shape, std::size_t nodes) {
    const bool nowrap = shape == "nowrap", prefix = shape == "prefix";
    std::string p = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
    if (prefix)
        p += "<meta:xmpmeta xmlns:meta=\"adobe:ns:meta/\">";
    else if (!nowrap)
        p += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
    // The closing tag inside the comment comes before the real one, so a plain text search for the
    // first </x:xmpmeta> would cut the packet off ahead of its properties.
    if (shape == "comment") p += "<!-- an editor's note: </x:xmpmeta> -->";
    p += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:q=\"http://example.com/q/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
         "xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>";
    if (shape == "nodes") {
        // The work here is nodes times properties: 150 structs of 10000 fields make 1500000
        // elements. Field names repeat from struct to struct, but the struct names differ, so no
        // property of the description occurs twice.
        for (std::size_t n = 0; n < nodes; ++n) {
            p += "<q:s" + std::to_string(n) + " rdf:parseType=\"Resource\">";
            for (std::size_t i = 0; i < properties; ++i) {
                const std::string name = "q:f" + std::to_string(i);
                p += "<" + name + ">1</" + name + ">";
            }
            p += "</q:s" + std::to_string(n) + ">";
        }
    } else {
        for (std::size_t i = 0; i < properties; ++i) {
            // The number at the end keeps the names distinct, so the packet holds N different
            // properties and not one property repeated N times.
            const std::string name = "tiff:YCbCrCoefficients" + std::to_string(i);
            p += "<" + name + ">1</" + name + ">";
        }
    }
    p += "</rdf:Description></rdf:RDF>";
    if (prefix)
        p += "</meta:xmpmeta>";
    else if (!nowrap)
        p += "</x:xmpmeta>";
    return p + "<?xpacket end=\"w\"?>";
}

// Encodes a small gradient as HEVC and attaches the packet to it. False means some step failed,
// which includes a libheif without an HEVC encoder.
bool writeHEIC(const fs::path& path, const std::string& xmp) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is what the
    // releases at the end test for.
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows are addressed by the stride, which may exceed the 192 bytes of a row's samples. The
        // largest sample is 191 + 47 = 238, so none wraps round.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64 * 3; ++x)
                plane[std::size_t(y) * std::size_t(stride) + std::size_t(x)] = std::uint8_t(x + y);
        // The order matters: the metadata is attached to the handle that encoding returns, and the
        // file has to be written after both.
        ok = heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok &&
             heif_context_add_XMP_metadata(context, handle, xmp.data(), int(xmp.size())).code == heif_error_Ok &&
             heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    }
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// A 64 × 48 RGB TIFF, uncompressed, whose XMP tag holds the packet.
bool writeTIFF(const fs::path& path, const std::string& xmp) {
    constexpr std::uint32_t width = 64, height = 48, pixels = width * height * 3;
    // The literal ends before its terminating zero, so the fourth byte of the little-endian
    // signature is appended by itself.
    std::string out = "II*";
    out += '\0';
    // Both helpers write the low byte first, as the II signature promises, whatever the byte order
    // of the machine.
    auto u16 = [&](std::uint32_t v) { out.append({char(v & 0xff), char(v >> 8 & 0xff)}); };
    auto u32 = [&](std::uint32_t v) {
        out.append({char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)});
    };
    // The header, then the bits per sample, the pixels, the packet and the directory.
    const std::uint32_t bits = 8, data = bits + 6, packet = data + pixels,
                        directory = packet + std::uint32_t(xmp.size()) + 1;
    // This completes the 8-byte header. The parts that follow must be appended in the order and
    // sizes the offsets assume: sample sizes at 8, pixels at 14, the packet at 14 + 9216 = 9230,
    // and the directory right after the packet's closing zero.
    u32(directory);
    u16(8), u16(8), u16(8);
    for (std::uint32_t i = 0; i < pixels; ++i) out += char(i % 251);
    out += xmp;
    out += '\0';
    // Each row is tag, field type, count, and value or offset. TIFF wants the tags in ascending
    // order, so a new row belongs at its sorted place.
    const std::uint32_t entries[][4] = {{256, 4, 1, width},
                                        {257, 4, 1, height},
                                        {258, 3, 3, bits},
                                        {259, 3, 1, 1},
                                        {262, 3, 1, 2},
                                        {273, 4, 1, data},
                                        {277, 3, 1, 3},
                                        {278, 4, 1, height},
                                        {279, 4, 1, pixels},
                                        {284, 3, 1, 1},
                                        {700, 1, std::uint32_t(xmp.size()), packet}};
    u16(std::uint16_t(std::size(entries)));
    for (const auto& e : entries) {
        u16(e[0]), u16(e[1]), u32(e[2]);
        // A single 16-bit value sits in the first half of the four-byte field and is padded with
        // zero. The three sample sizes of tag 258 take six bytes, more than the field holds, so
        // that entry stores their offset.
        if (e[1] == 3 && e[2] == 1)
            u16(e[3]), u16(0);
        else
            u32(e[3]);
    }
    // A next-directory offset of zero ends the chain after this one image.
    u32(0);
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), std::streamsize(out.size()));
    return bool(file);
}

// The text of /proc/PID/stat, or empty once the process is gone (reading
// the file of a process that ends meanwhile fails).
std::string statOf(const fs::path& path) {
    try {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

// utime + stime and cutime + cstime of a process, in seconds.
bool cpuOf(pid_t pid, double& self, double& children) {
    const std::string text = statOf("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one: "7 (a) b) S 1" is read from "S" on.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    // After the name: state is field 3, utime field 14 (index 11 here).
    if (f.size() < 15) return false;
    // The kernel counts in clock ticks; at 100 ticks a second, 250 ticks become 2.5 seconds.
    const double tick = double(::sysconf(_SC_CLK_TCK));
    self = (std::stod(f[11]) + std::stod(f[12])) / tick;
    // Fields 16 and 17 cover only children that have ended and been waited for. Those still
    // running are added by helpersOf.
    children = (std::stod(f[13]) + std::stod(f[14])) / tick;
    return true;
}

// The helpers' CPU time: the program's children, read while they run.
double helpersOf(pid_t parent) {
    double total = 0;
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty range and a total of 0
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only entries named by digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = statOf(entry.path() / "stat");
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        // Direct children alone match. A grandchild's time comes in through its parent's
        // waited-for children once it has ended.
        if (ppid != std::to_string(parent)) continue;
        double self = 0, children = 0;
        // This reads the file a second time, so a helper that disappears in between adds nothing.
        if (cpuOf(pid_t(std::stol(name)), self, children)) total += self + children;
    }
    return total;
}

// The outcome of one run. The defaults are what batch returns when the program could not be
// started: status -1 and all times zero.
struct Run {
    int status = -1;
    double self = 0, helpers = 0, seconds = 0;
    bool timedOut = false;
};

// Starts the program on one photo and polls it about every 5 ms until it ends or passes the
// timeout. The CPU figures are the last successful samples, so work done after the final reading
// is not in them.
Run batch(const std::string& binary, const fs::path& home, const fs::path& photo, double timeout) {
    std::vector<std::string> args = {binary, "--batch", "-o", (home / "out").string(), photo.string()};
    std::vector<std::string> environment = bench::environmentBelow(home);
    std::vector<char*> argv = bench::pointersTo(args), envp = bench::pointersTo(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, and both outputs go to files in home; main later searches run.err
    // for what the program said.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (home / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A group of its own, so that a run past the time allowed ends with its helpers.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which is why kill can address the whole
    // group as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    Run run;
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    // The p variant searches PATH when the name has no slash, as with the default "quenara".
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return run;
    // The last reading before the process ends: its own time, and its helpers'
    // (alive, or waited for).
    int status = 0;
    for (;;) {
        double self = 0, children = 0;
        // The reading has to come before waitpid: a finished process keeps its /proc entry until
        // it is waited for, so the last pass can still see its final figures.
        if (cpuOf(pid, self, children)) {
            run.self = self;
            // The sum can drop between readings, for instance when a helper is waited for after
            // the program's own file was read but before /proc is listed. The largest sum seen is
            // therefore kept.
            run.helpers = std::max(run.helpers, children + helpersOf(pid));
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // A timeout of 0, the default, means no limit.
        if (timeout > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A death by signal is reported the way shells do it: SIGKILL, signal 9, gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Gives an empty string both when the file cannot be opened and when no line matches; main prints
// "(nothing said)" for either.
std::string firstLine(const fs::path& path, const std::string& containing) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.find(containing) != std::string::npos) return line;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QUENARA_BINARY
    std::string binary = QUENARA_BINARY;
#else
    std::string binary = "quenara";
#endif
    std::vector<std::size_t> counts = {10000, 40000, 160000};
    std::vector<std::string> shapes = {"plain"};
    std::size_t nodes = 150;
    double timeout = 0;
    std::string keep, format = "heic";
    auto list = [](const std::string& text) {
        std::vector<std::string> items;
        std::stringstream in(text);
        for (std::string item; std::getline(in, item, ',');) items.push_back(item);
        return items;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option requires a following argument, so one given last without its value falls
        // through to the usage message, as does a format other than heic or tif.
        if (arg == "--quenara" && i + 1 < argc) {
            binary = argv[++i];
        } else if (arg == "--format" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "heic" || std::string(argv[i + 1]) == "tif")) {
            format = argv[++i];
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--shapes" && i + 1 < argc) {
            shapes = list(argv[++i]);
        } else if (arg == "--nodes" && i + 1 < argc) {
            nodes = std::stoul(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeout = std::stod(argv[++i]);
        } else if (arg == "--properties" && i + 1 < argc) {
            // The counts given replace the defaults rather than adding to them.
            counts.clear();
            for (const std::string& n : list(argv[++i])) counts.push_back(std::stoul(n));
        } else {
            std::fprintf(
                stderr,
                "usage: xmp_metadata_bench [--quenara PATH] [--properties N,N,...] [--format heic|tif]\n"
                "       [--shapes plain,nowrap,prefix,comment,nodes] [--nodes N] [--timeout S] [--keep DIR]\n");
            return 2;
        }
    }
    // mkdtemp overwrites the X characters in place, so the pattern must be a modifiable string,
    // and it holds the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "quenara-xmp-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = keep.empty() ? fs::path(pattern) : fs::path(keep);
    std::printf("%-8s %-11s %9s %12s %12s %9s  %s\n", "shape", "properties", "packet", "program CPU", "helpers CPU",
                "wall", "result / what the program said");
    for (const std::string& shape : shapes)
        for (std::size_t n : counts) {
            // Each shape and count has a directory of its own, so the photo, the logs and the
            // result of one run do not meet those of another.
            const fs::path home = root / ("xmp-" + shape + std::to_string(n));
            fs::create_directories(home / "out");
            const fs::path photo = home / ("photo." + format);
            const std::string packet = packetOf(n, shape, nodes);
            if (!(format == "tif" ? writeTIFF(photo, packet) : writeHEIC(photo, packet))) {
                std::fprintf(stderr, "cannot write %s\n", photo.c_str());
                return 1;
            }
            const Run run = batch(binary, home, photo, timeout);
            const fs::path result = home / "out" / "photo.tif";
            std::string said = firstLine(home / "run.err", "XMP");
            // The timeout is tested first because a run that was stopped may already have left a
            // file at the result path.
            std::string reached = run.timedOut         ? "stopped after " + std::to_string(int(timeout)) + " s"
                                  : fs::exists(result) ? "TIFF written"
                                                       : "no result (status " + std::to_string(run.status) + ")";
            // For the nodes shape the column shows both factors, such as 150x10000.
            const std::string what =
                shape == "nodes" ? std::to_string(nodes) + "x" + std::to_string(n) : std::to_string(n);
            std::printf("%-8s %-11s %7.1f MB %10.2f s %10.2f s %7.1f s  %s; %s\n", shape.c_str(), what.c_str(),
                        double(packet.size()) / 1e6, run.self, run.helpers, run.seconds, reached.c_str(),
                        said.empty() ? "(nothing said)" : said.c_str());
            // Each row appears as soon as its run is over, even when the output goes to a pipe.
            std::fflush(stdout);
        }
    // Only the temporary directory is removed; one named with --keep stays with its photos, logs
    // and results.
    if (keep.empty()) fs::remove_all(root);
    return 0;
}
