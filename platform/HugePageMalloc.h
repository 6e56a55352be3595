#pragma once
// Full-size working buffers are hundreds of megabytes, and each fresh one is
// mapped by the kernel 4 KB at a time: on a 24 MP render a fifth of the
// processor time went to page faults. With the C library's allocator asked to
// back large blocks with transparent huge pages, a buffer costs 2 MB faults
// instead. glibc reads the request from GLIBC_TUNABLES only when a program
// starts, so it is set for the programs started from here on: the launcher
// sets it before it becomes the batch or window program (whose decoder helper
// inherits it), and the benchmarks start themselves again with it.
// Header only and C library only: the launcher links nothing else.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace vx {

// Adds the huge-page request to GLIBC_TUNABLES unless it already says
// something about it (a user's own setting wins). True when it was added.
inline bool requestHugePageMalloc() {
    static const char kKey[] = "glibc.malloc.hugetlb";
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current && std::strstr(current, kKey)) return false;
    const bool more = current && *current;
    const std::size_t size = (more ? std::strlen(current) + 1 : 0) + sizeof kKey + 2;
    char* value = static_cast<char*>(std::malloc(size));
    if (!value) return false;
    std::snprintf(value, size, "%s%s%s=1", more ? current : "", more ? ":" : "", kKey);
    const bool set = ::setenv("GLIBC_TUNABLES", value, 1) == 0;
    std::free(value);
    return set;
}

// For a program that wants the request itself: starts this executable again
// with it, once. Returns only when that is not possible or not needed.
inline void restartWithHugePageMalloc(char** argv) {
    if (requestHugePageMalloc()) ::execv("/proc/self/exe", argv);
}

}  // namespace vx
