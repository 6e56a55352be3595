#pragma once
// The environment a bench starts the program in: this process's, with the
// program's user data and caches in folders below the run's own `home`.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> environmentBelow(const std::filesystem::path& home) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + (home / "xdg").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    return environment;
}

// An argv or envp over `strings`, which must outlive it.
inline std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace bench
