#pragma once
// A block's size as a line of the road says it: "72.3 KB", "1.2 MB"; in
// megabytes alone where a limit is stated in megabytes.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vx {

inline std::string sizeText(std::uint64_t bytes, bool inMegabytes = false) {
    char text[32];
    if (inMegabytes || bytes >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1e3);
    return text;
}

}  // namespace vx
