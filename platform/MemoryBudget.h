#pragma once
// How large an image this computer can take. Every image the program opens is
// rendered full size sooner or later, so the largest one is what the memory
// the machine really has left (or its control group's, when that is smaller)
// holds of the full-size render's working set. A file's own claims of size
// are checked against it before any pixel is decoded, so a few bytes that
// declare a huge image cost a message, not the machine.

#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx {

// Bytes the full-size render with the proposed preset holds at its peak per
// pixel of the photograph (decoded source, float copies, the effects' caches
// and the export bitmap), and what it holds whatever the size: the growth of
// `quenara --batch`'s peak memory from a 6 MP to a 24 MP JPEG, measured with
// bench/working_set.sh (with and without glibc.malloc.hugetlb=1, the larger
// of the two). At the peak, four images of the photograph's size are held:
// the source (the first layer blends over it), the running image and the two
// working planes of the fine or coarse noise reduction; the fixed part holds
// the block matching's tile buffers and the libraries. Lower them when the
// render needs less.
inline constexpr std::uint64_t kRenderBytesPerPixel = 67;
inline constexpr std::uint64_t kRenderBaseBytes = std::uint64_t(349) << 20;

class MemoryBudget {
public:
    // Memory the program may still take: the machine's available memory,
    // or the room left under the control group's limit when that is less.
    // QUENARA_AVAILABLE_MEMORY_MB in the environment stands in for both
    // (to reproduce a small machine's behaviour on a large one).
    static std::uint64_t availableBytes();
    // Replaces the measurement in this process (tests); nothing restores it but nullopt.
    static void setAvailableBytes(std::optional<std::uint64_t> bytes);

    // What opening and rendering an image of width × height pixels needs.
    static std::uint64_t bytesNeeded(std::uint64_t width, std::uint64_t height);
    // The image's needs fit what is available; else kErrorTooLarge with the
    // user's words "the image is too large for this computer's memory (N MB
    // needed, M MB available)", with `subject` in place of "the image". A
    // mask, made for an image of its size, is weighed as that image.
    static Status checkImage(std::uint64_t width, std::uint64_t height, const std::string& subject = "the image");
    // The largest pixel count checkImage accepts now.
    static std::uint64_t largestImagePixels();

    // The parts of the measurement, from the files' texts.
    // /proc/meminfo's MemAvailable in bytes.
    static std::optional<std::uint64_t> memAvailable(const std::string& meminfo);
    // The room under one control group's limit ("max" or a byte count) given its usage.
    static std::optional<std::uint64_t> cgroupRoom(const std::string& limit, const std::string& usage);
    // The smallest room of a control group and its ancestors: `group` is the
    // group's path under the hierarchy mounted at `root`, whose groups hold
    // their limit and usage in the files `limitName` and `usageName`. None
    // when no group there limits memory.
    static std::optional<std::uint64_t> cgroupRoomAt(const std::string& root, const std::string& group,
                                                     const std::string& limitName, const std::string& usageName);
};

}  // namespace vx
