/*
 * Turns a resource or helper name into a path by walking an ordered list of folders and taking the
 * first regular file that matches. Each lookup builds its list anew, so the environment variable
 * is asked every time. Names are checked before they are joined to a folder, and a folder that
 * cannot be examined counts as not having the file.
 */
#include "platform/ResourceResolver.h"

#include "platform/ProcessEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vx {

namespace {
// Compares whole path components: "icons/a..b" passes, "icons/../b" does not.
bool isSafeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (const auto& part : fs::path(std::string(name)))
        if (part == "..") return false;
    return true;
}

// Linux keeps this link to the running program, so the answer does not depend on the working
// directory. Empty on failure, and the callers then leave out the folders derived from it.
std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}
}  // namespace

namespace {
std::vector<std::string> foldersOf(const char* variable) {
    std::vector<std::string> folders;
    if (const auto env = ProcessEnvironment::value(variable)) {
        const std::string& list = *env;
        std::size_t start = 0;
        // Empty entries are skipped: "/a::/b:" gives "/a" and "/b". After the last entry `start`
        // becomes size + 1, which ends the loop.
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return folders;
}
}  // namespace

std::vector<std::string> ResourceResolver::searchFolders() {
    std::vector<std::string> folders = foldersOf("QUENARA_RESOURCES");
    std::string exe = executableFolder();
    if (!exe.empty()) folders.push_back(exe + "/../share/quenara");
#ifdef QUENARA_GENERATED_RESOURCES
    folders.push_back(QUENARA_GENERATED_RESOURCES);
#endif
#ifdef QUENARA_SOURCE_RESOURCES
    folders.push_back(QUENARA_SOURCE_RESOURCES);
#endif
    return folders;
}

std::optional<std::string> ResourceResolver::pathForResource(std::string_view name, std::string_view extension) {
    // A slash in the extension could add path components after the name was checked, so it is
    // refused too.
    if (!isSafeName(name) || extension.find('/') != std::string_view::npos) return std::nullopt;
    std::string file(name);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    for (const auto& folder : searchFolders()) {
        fs::path candidate = fs::path(folder) / file;
        std::error_code ec;
        // With an error code this answers false instead of throwing, and the search goes on to the
        // next folder.
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

std::vector<std::string> ResourceResolver::helperFolders() {
    std::vector<std::string> folders = foldersOf("QUENARA_HELPERS");
    std::string exe = executableFolder();
    if (!exe.empty()) {
        folders.push_back(exe);
        folders.push_back(exe + "/../libexec/quenara");
    }
#ifdef QUENARA_BUILT_HELPERS
    folders.push_back(QUENARA_BUILT_HELPERS);
#endif
    return folders;
}

std::optional<std::string> ResourceResolver::pathForHelper(std::string_view name) {
    // Stricter than for resources: a helper is a single file name, without a subfolder.
    if (!isSafeName(name) || name.find('/') != std::string_view::npos) return std::nullopt;
    for (const auto& folder : helperFolders()) {
        fs::path candidate = fs::path(folder) / std::string(name);
        std::error_code ec;
        // A file this process may not execute is passed over, so a later folder can still supply
        // the helper.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> ResourceResolver::contentsOfResource(std::string_view name, std::string_view extension) {
    auto path = pathForResource(name, extension);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file sets the fail bit on `out`, which is not tested, so it gives an empty string
    // and not nothing.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

}  // namespace vx
