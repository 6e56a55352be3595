/*
 * Weighs an image's estimated working set against the memory still free and refuses the image when
 * it does not fit. The free amount comes from a figure set in this process, else from the
 * environment, else from the smaller of /proc/meminfo's figure and the room in the process's
 * control groups. An empty optional means that a source gives no figure, while oversized byte
 * counts saturate at UINT64_MAX. Both the image check and the largest-size query drain the buffer
 * pool before they measure.
 */
#include "platform/MemoryBudget.h"

#include "platform/BufferPool.h"
#include "platform/DecoderProcess.h"
#include "platform/ProcessEnvironment.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vx {

namespace {

// Set by tests; UINT64_MAX when the machine is asked.
std::atomic<std::uint64_t> g_override{UINT64_MAX};

// A file that cannot be opened reads as empty text, which number() then turns into no figure.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::uint64_t> number(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] < '0' || text[at] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Goes on only while value * 10 + 9 still fits, so a figure too long for 64 bits becomes
        // UINT64_MAX instead of wrapping to a small one.
        if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        value = value * 10 + std::uint64_t(text[at] - '0');
    }
    return value;
}

std::optional<std::uint64_t> environmentOverride() {
    const auto mb = ProcessEnvironment::value("QUENARA_AVAILABLE_MEMORY_MB");
    if (!mb || mb->empty()) return std::nullopt;
    auto value = number(*mb);
    // Above this bound the shift to bytes would lose high bits. Such a value, like text that does
    // not start with a number, is ignored and the machine is measured; "0" does count, as no
    // memory at all.
    if (!value || *value > (UINT64_MAX >> 20)) return std::nullopt;
    return *value << 20;
}

// The process's own control group rooms under both hierarchies.
std::optional<std::uint64_t> processCgroupRoom() {
    std::optional<std::uint64_t> room;
    auto take = [&](std::optional<std::uint64_t> r) {
        if (r) room = room ? std::min(*room, *r) : *r;
    };
    std::istringstream lines(readText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // "id:controllers:path"
        const std::size_t a = line.find(':');
        // Only the first two colons split the line, so the path may hold colons itself.
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string group = line.substr(b + 1);
        // The unified hierarchy's line has id 0 and no controllers, as in "0::/user.slice".
        if (line.compare(0, a, "0") == 0 && controllers.empty()) {
            take(MemoryBudget::cgroupRoomAt("/sys/fs/cgroup", group, "memory.max", "memory.current"));
            take(MemoryBudget::cgroupRoomAt("/sys/fs/cgroup/unified", group, "memory.max", "memory.current"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            // The added commas make whole names match: "cpu,memory" is searched as ",cpu,memory,".
            take(MemoryBudget::cgroupRoomAt("/sys/fs/cgroup/memory", group, "memory.limit_in_bytes",
                                            "memory.usage_in_bytes"));
        }
    }
    return room;
}

std::uint64_t megabytes(std::uint64_t bytes) {
    // Rounds to the nearest megabyte, except near the top of the range, where adding the half
    // would wrap.
    return bytes > UINT64_MAX - (std::uint64_t(1) << 19) ? bytes >> 20 : (bytes + (std::uint64_t(1) << 19)) >> 20;
}

}  // namespace

std::optional<std::uint64_t> MemoryBudget::memAvailable(const std::string& meminfo) {
    std::istringstream lines(meminfo);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        auto kb = number(line.substr(13));
        if (!kb) return std::nullopt;
        return *kb > (UINT64_MAX >> 10) ? UINT64_MAX : *kb << 10;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> MemoryBudget::cgroupRoom(const std::string& limit, const std::string& usage) {
    auto max = number(limit);
    if (!max) return std::nullopt;  // "max": no limit
    // Without a readable usage the whole limit counts as room.
    const std::uint64_t used = number(usage).value_or(0);
    return used >= *max ? 0 : *max - used;
}

std::optional<std::uint64_t> MemoryBudget::cgroupRoomAt(const std::string& root, const std::string& group,
                                                        const std::string& limitName, const std::string& usageName) {
    std::optional<std::uint64_t> room;
    std::string path = group;
    while (!path.empty() && path.back() == '/') path.pop_back();
    // For "/a/b" this visits "/a/b", "/a" and then the root itself, since a parent's limit binds
    // its children too.
    for (;;) {
        const std::string folder = root + path + "/";
        if (auto r = cgroupRoom(readText(folder + limitName), readText(folder + usageName)))
            room = room ? std::min(*room, *r) : *r;
        if (path.empty()) break;
        const std::size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos ? 0 : slash);
    }
    return room;
}

std::uint64_t MemoryBudget::availableBytes() {
    if (const std::uint64_t set = g_override.load(); set != UINT64_MAX) return set;
    if (auto forced = environmentOverride()) return *forced;
    std::uint64_t available = memAvailable(readText("/proc/meminfo")).value_or(UINT64_MAX);
    if (auto room = processCgroupRoom()) available = std::min(available, *room);
    return available;
}

void MemoryBudget::setAvailableBytes(std::optional<std::uint64_t> bytes) {
    // UINT64_MAX is the mark for "not set", so a given figure stops one below it.
    g_override.store(bytes ? std::min(*bytes, UINT64_MAX - 1) : UINT64_MAX);
}

std::uint64_t MemoryBudget::bytesNeeded(std::uint64_t width, std::uint64_t height) {
    std::uint64_t pixels = 0, bytes = 0;
    // 6000 × 4000 pixels take 24,000,000 × 67 bytes plus the fixed 349 MiB, 1,973,953,024 in all,
    // which the message shows as 1883 MB. A product or sum that overflows counts as UINT64_MAX.
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, kRenderBytesPerPixel, &bytes) ||
        __builtin_add_overflow(bytes, kRenderBaseBytes, &bytes))
        return UINT64_MAX;
    return bytes;
}

std::uint64_t MemoryBudget::largestImagePixels() {
    BufferPool::shared().drain();
    const std::uint64_t available = availableBytes();
    // The inverse of bytesNeeded, rounded down so that the result still fits: 1 GiB leaves
    // 707,788,800 bytes after the fixed part, hence 10,564,011 pixels.
    const std::uint64_t pixels = available <= kRenderBaseBytes ? 0 : (available - kRenderBaseBytes) / kRenderBytesPerPixel;
    return std::min(pixels, kMaxDecodedPixels);
}

Status MemoryBudget::checkImage(std::uint64_t width, std::uint64_t height, const std::string& subject) {
    const std::uint64_t needed = bytesNeeded(width, height);
    // Working buffers kept for the last photograph's renders give way to the next one.
    BufferPool::shared().drain();
    const std::uint64_t available = availableBytes();
    if (needed > available)
        return Error(kVXErrorDomain, kErrorTooLarge,
                     subject + " is too large for this computer's memory (" + std::to_string(megabytes(needed)) +
                         " MB needed, " + std::to_string(megabytes(available)) + " MB available)");
    // Beyond what the pixel buffers are made for, however much memory there is.
    if (width * height > kMaxDecodedPixels) return Error(kVXErrorDomain, kErrorTooLarge, subject + " is too large");
    return {};
}

}  // namespace vx
