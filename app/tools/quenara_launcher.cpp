// `quenara`: picks the executable for the command line and replaces itself
// with it. The headless modes (--batch, --list-presets, --help) go to
// quenara-batch, which loads no interface library; everything else, the
// installer mode included, goes to quenara-window. Both lie beside this one.
// It links nothing but the C library, so choosing costs about nothing.

#include "platform/HugePageMalloc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

bool isHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-VXExportPresetsPath") == 0) return false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "--batch") == 0 || std::strcmp(a, "--list-presets") == 0 || std::strcmp(a, "--help") == 0 ||
            std::strcmp(a, "-h") == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        std::fprintf(stderr, "quenara: cannot find where the program lies: %s\n", std::strerror(errno));
        return 127;
    }
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    const char* name = isHeadless(argc, argv) ? "quenara-batch" : "quenara-window";
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(name) + 1 > sizeof path) {
        std::fprintf(stderr, "quenara: the program's folder name is too long\n");
        return 127;
    }
    std::strcpy(slash + 1, name);
    vx::requestHugePageMalloc();
    // argv[0] stays as the user typed it, so messages and the plug-in host see the same name.
    ::execv(path, argv);
    std::fprintf(stderr, "quenara: cannot start %s: %s\n", path, std::strerror(errno));
    return 127;
}
