// The metadata fuzz target, built with AddressSanitizer and UBSan and run in
// the suite: the seed corpus of camera blocks, then a fixed number of
// format-aware mutants of it, each through the byte reader, the walkers, the
// XMP screen, the reader and the block writer (MetadataChecks).
//
//   metadata_fuzzer [--mutations N] [--seed S] [--findings DIR] [--write-seeds DIR] [--results DIR]
//                   [--oracle SCRIPT | --no-oracle] [file...]
//
// Every result's values are held against its source's (what the damage left
// of them): a value lost, changed or invented without a line fails the run.
// Each seed's and each kept input's results are held against it as exiftool
// reads them too, through the suite's oracle (scripts/metadata_oracle.py of
// the source tree, or SCRIPT; it needs python3 and exiftool), so that what
// the road's own reader misreads fails as well.
// --results keeps every result (and the EXIF block read) for a look.
// With files, runs those alone (a finding kept earlier). A failed check
// names the input and keeps it in the findings folder; a sanitizer's report
// or a run that hangs keeps the input it was working on there too (as
// "crash-..." or "hang-..."). Exit 1 when any check failed.

#include "fuzz/MetadataChecks.h"
#include "fuzz/MetadataFuzzSeeds.h"
#include "fuzz/MetadataMutator.h"

#include "platform/Log.h"

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;

// The input being worked on, for the sanitizer's death callback and the watchdog.
const Bytes* gCurrent = nullptr;
char gCrashPath[4096] = "";
char gHangPath[4096] = "";

// Where the input being worked on is kept already (the report, then the death).
const char* gKeptAs = nullptr;

void keepCurrent(const char* path) {
    if (!gCurrent || !path[0] || gKeptAs == path) return;
    gKeptAs = path;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < gCurrent->size();) {
        const ssize_t n = ::write(fd, gCurrent->data() + done, gCurrent->size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    const char said[] = "metadata_fuzzer: the input is kept as ";
    (void)!::write(2, said, sizeof said - 1);
    (void)!::write(2, path, std::strlen(path));
    (void)!::write(2, "\n", 1);
}

void onDeath() { keepCurrent(gCrashPath); }

// With ASAN_OPTIONS=halt_on_error=0 a run goes on after a memory error: the
// error counts as a failed check of the input ("AddressSanitizer: <kind> in
// <function>"), so that one run lists them all.
std::string gReport;
void onReport(const char* report) {
    keepCurrent(gCrashPath);
    if (!gReport.empty()) return;
    const std::string text(report);
    const std::size_t error = text.find("AddressSanitizer: ");
    if (error == std::string::npos) return;
    std::string kind = text.substr(error, text.find_first_of(" \n", error + 18) - error);
    const std::size_t frame = text.find("#0 0x");
    if (frame != std::string::npos) {
        const std::size_t in = text.find(" in ", frame), end = text.find('\n', frame);
        if (in != std::string::npos && in < end) {
            std::string where = text.substr(in + 4, end - in - 4);
            if (const std::size_t slash = where.rfind('/'); slash != std::string::npos) {
                const std::size_t space = where.rfind(' ', slash);
                where = where.substr(0, space == std::string::npos ? 0 : space + 1) + where.substr(slash + 1);
            }
            kind += " in " + where;
        }
    }
    gReport = kind;
}

// One input may take a while under the sanitizers, never this much CPU time
// (CPU time, so that a busy machine does not make a hang of a slow input).
constexpr long kHangSeconds = 30;

void startWatchdog(long seconds) {
    itimerval limit{};
    limit.it_value.tv_sec = seconds;
    setitimer(ITIMER_PROF, &limit, nullptr);
}
void onHang(int) {
    keepCurrent(gHangPath);
    const char said[] = "metadata_fuzzer: an input took more CPU time than the limit\n";
    (void)!::write(2, said, sizeof said - 1);
    std::_Exit(3);
}

// An input costs milliseconds of CPU time; one that costs this much made a
// library do work the road should have bounded (a packet beyond the limits
// parsed, a walk that does not end soon). CPU time, so a busy machine does
// not make an input slow.
constexpr double kSlowCPUSeconds = 0.5;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::map<vx::LogLevel, std::size_t> gLines;
// Where the lines go besides: the checks, which hold a value's loss against them.
fuzz::MetadataChecks* gChecks = nullptr;
void countLine(vx::LogLevel level, const char* line) {
    ++gLines[level];
    if (gChecks) gChecks->said(line);
}

void prepareToKeep(const fs::path& folder, const std::string& name) {
    std::snprintf(gCrashPath, sizeof gCrashPath, "%s", (folder / ("crash-" + name)).c_str());
    std::snprintf(gHangPath, sizeof gHangPath, "%s", (folder / ("hang-" + name)).c_str());
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string safeName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return name.substr(0, 120);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mutations = 2000;
    std::uint64_t seed = 1;
    fs::path findings = "metadata-fuzz-findings";
    fs::path seedsOut;
    std::vector<fs::path> replay;
    fs::path results;
    // The suite's exiftool oracle, unless told otherwise.
    std::string oracle = QUENARA_METADATA_ORACLE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mutations" && i + 1 < argc)
            mutations = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--findings" && i + 1 < argc)
            findings = argv[++i];
        else if (a == "--results" && i + 1 < argc)
            results = argv[++i];
        else if (a == "--oracle" && i + 1 < argc)
            oracle = argv[++i];
        else if (a == "--no-oracle")
            oracle.clear();
        else if (a == "--write-seeds" && i + 1 < argc)
            seedsOut = argv[++i];
        else if (!a.empty() && a[0] != '-')
            replay.push_back(a);
        else {
            std::fprintf(stderr,
                         "usage: metadata_fuzzer [--mutations N] [--seed S] [--findings DIR] "
                         "[--write-seeds DIR] [--results DIR] [--oracle SCRIPT | --no-oracle] [file...]\n");
            return 2;
        }
    }
    fs::create_directories(findings);
    __sanitizer_set_death_callback(onDeath);
    __asan_set_error_report_callback(onReport);
    std::signal(SIGPROF, onHang);
    // The road's lines are counted, not printed: each mutant says something.
    vx::setLogSink(countLine);

    const auto started = std::chrono::steady_clock::now();
    const std::vector<fuzz::Seed> seeds = fuzz::metadataSeeds();
    const std::vector<fuzz::EncodedImage> images = fuzz::encodedImages();
    fuzz::MetadataChecks checks(images);
    gChecks = &checks;
    if (!results.empty()) {
        fs::create_directories(results);
        checks.keepResults(results.string());
    }
    if (!oracle.empty()) checks.holdAgainstExiftool(oracle, (findings / "exiftool").string());
    if (!seedsOut.empty()) {
        fs::create_directories(seedsOut);
        for (const fuzz::Seed& s : seeds) writeFile(seedsOut / s.name, s.bytes);
    }

    // The libraries' first use (their tables, the XMP toolkit) is no input's
    // CPU time: one untimed run of the first seed before the timed ones.
    if (!seeds.empty()) fuzz::MetadataChecks(images).run(seeds.front().bytes);

    std::size_t inputs = 0, failing = 0;
    double slowest = 0;
    std::string slowestName;
    auto runOne = [&](const std::string& name, const Bytes& bytes, std::size_t imageIndex, const Bytes* source,
                      bool exiftool = true) {
        gCurrent = &bytes;
        gKeptAs = nullptr;
        vx::beginNoticeSubject();
        prepareToKeep(findings, safeName(name));
        checks.setInputName(safeName(name));
        startWatchdog(kHangSeconds);
        const double cpu0 = cpuSeconds();
        std::vector<std::string> failed = checks.run(bytes, imageIndex, source, exiftool);
        const double cpu = cpuSeconds() - cpu0;
        if (!gReport.empty()) {
            checks.fail(gReport, name);
            failed.push_back(gReport);
            gReport.clear();
        }
        startWatchdog(0);
        if (cpu > kSlowCPUSeconds) {
            checks.fail("slow input", name + ": " + std::to_string(cpu) + " s of CPU time");
            failed.push_back("slow input");
        }
        gCurrent = nullptr;
        ++inputs;
        if (cpu > slowest) slowest = cpu, slowestName = name;
        if (failed.empty()) return;
        ++failing;
        std::string said;
        for (const std::string& f : failed) said += (said.empty() ? "" : ", ") + f;
        std::printf("FAILED %s: %s\n", name.c_str(), said.c_str());
        writeFile(findings / safeName(failed.front() + "-" + name), bytes);
    };

    std::size_t mutants = 0;
    if (!replay.empty()) {
        // A kept finding is held against itself: its source is not known.
        for (const fs::path& p : replay) {
            const Bytes bytes = readFile(p);
            runOne(p.filename().string(), bytes, fuzz::MetadataChecks::kEveryImage, nullptr);
        }
    } else {
        for (const fuzz::Seed& s : seeds)
            runOne("seed-" + s.name, s.bytes, fuzz::MetadataChecks::kEveryImage, &s.bytes, s.exiftoolDiffers.empty());
        fuzz::MetadataMutator mutator(seed);
        std::string what;
        for (std::size_t i = 0; i < mutations; ++i) {
            const fuzz::Seed& s = seeds[i % seeds.size()];
            const Bytes mutant = mutator.mutate(s, what);
            ++mutants;
            // Each mutant is written onto one image; seed and image go round at different periods.
            runOne(std::to_string(i) + "-" + s.name + " [" + what + "]", mutant, i, &s.bytes);
        }
    }

    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%zu inputs (%zu seeds, %zu mutants, random seed %llu) in %.1f s, slowest %.2f s of CPU (%s), peak %ld MB\n",
        inputs, replay.empty() ? seeds.size() : replay.size(), mutants, static_cast<unsigned long long>(seed), total,
        slowest, slowestName.c_str(), usage.ru_maxrss / 1024);
    std::printf("lines said: %zu notice, %zu warning, %zu info\n", gLines[vx::LogLevel::Notice],
                gLines[vx::LogLevel::Warning], gLines[vx::LogLevel::Info]);
    std::printf("time in:");
    for (const auto& [part, seconds] : checks.seconds()) std::printf(" %s %.1f s", part.c_str(), seconds);
    std::printf("\n");
    for (const auto& [format, counts] : checks.writes())
        std::printf("writer onto %s: %zu written, %zu refused\n", format.c_str(), counts.first, counts.second);
    if (!checks.valueLosses().empty()) {
        // The values most often lost, changed or invented, per result format.
        std::vector<std::pair<std::size_t, std::string>> often;
        for (const auto& [what, n] : checks.valueLosses()) often.push_back({n, what});
        std::sort(often.rbegin(), often.rend());
        std::printf("values lost, changed or invented without a line (%zu kinds):\n", often.size());
        for (std::size_t i = 0; i < often.size() && i < 25; ++i)
            std::printf("    %5zu  %s\n", often[i].first, often[i].second.c_str());
    }
    for (const auto& [check, f] : checks.failures()) {
        std::printf("check %s failed %zu times\n", check.c_str(), f.count);
        for (const std::string& e : f.examples) std::printf("    %s\n", e.c_str());
    }
    std::printf("%zu of %zu inputs failed a check%s\n", failing, inputs,
                failing ? (" (kept in " + findings.string() + ")").c_str() : "");
    return failing ? 1 : 0;
}
