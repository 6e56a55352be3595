/*
 * Gives each process a private, locked folder for temporary images below a shared base folder, and
 * clears out what finished processes left behind. processFolder() makes the folder and keeps its
 * lock descriptor open in static state; clearCaches() probes the same lock file to tell live
 * folders from dead ones. One mutex guards the override path and the folder state. It is not
 * recursive, so cachesPath() must be called before a caller takes it.
 */
#include "app/VXCachesFolder.h"

#include "platform/Log.h"
#include "platform/TypeIdentifiers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifier = "com.veltrix.quenara";
constexpr const char* kLockName = ".lock";
constexpr const char* kProcessPrefix = "process-";

std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

std::string& overridePath() {
    static std::string path;
    return path;
}

// lockFd stays open as long as the folder is in use, since closing it drops the lock; -1 means
// none is held.
struct ProcessFolder {
    std::string path;
    int lockFd = -1;
};

ProcessFolder& processFolderState() {
    static ProcessFolder folder;
    return folder;
}

std::string cacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Empty or relative values are ignored. With XDG_CACHE_HOME unset and HOME=/home/u the result
    // is /home/u/.cache; with neither usable it is /tmp/.cache.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.cache";
}

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
vx::Error systemError(const std::string& what) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, what + ": " + std::strerror(errno));
}

// A folder of ours: a real directory (not a link) owned by this user.
bool isOwnDirectory(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Whether a running process holds the folder's lock.
bool isHeld(const std::string& folder) {
    // A folder whose lock file is missing or cannot be opened counts as not held.
    const int fd = open((folder + "/" + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);  // releases the lock if we took it
    return held;
}

// Goes down to depth 16 and removes matching files only; subfolders stay even when emptied.
void deleteImageFiles(const fs::path& folder, int depth) {
    if (depth > 16) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const fs::file_status st = it->symlink_status(ec);
        // Skips just this entry: the loop's increment(ec) resets the error before the condition
        // tests it.
        if (ec) continue;
        if (fs::is_symlink(st)) continue;
        if (fs::is_directory(st)) {
            deleteImageFiles(p, depth + 1);
            continue;
        }
        std::string ext = p.extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        if (fs::is_regular_file(st) && VXCachesFolder::isImageExtension(ext)) fs::remove(p, ec);
    }
}

}  // namespace

std::string VXCachesFolder::cachesPath() {
    std::lock_guard lock(folderMutex());
    if (!overridePath().empty()) return overridePath();
    return cacheHome() + "/" + kIdentifier;
}

std::string VXCachesFolder::processFolder(vx::Error* error) {
    const std::string base = cachesPath();
    std::lock_guard lock(folderMutex());
    auto& state = processFolderState();
    // Reuses the folder only while it sits directly below the current base, so a changed caches
    // path leads to a new one.
    if (!state.path.empty() && fs::path(state.path).parent_path() == fs::path(base)) return state.path;

    std::error_code ec;
    fs::create_directories(base, ec);
    // Also refuses a base that is a symbolic link or belongs to another user, even if it already
    // existed.
    if (ec || !isOwnDirectory(base)) {
        if (error) *error = vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed,
                                      "The folder \"" + base + "\" cannot be used for temporary copies.");
        return {};
    }
    // create_directories() leaves the mode to the umask, and an existing folder may be more open
    // than this.
    chmod(base.c_str(), 0700);
    // A clean-up in another process may take a folder in the instant before
    // its lock exists; a few tries settle it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // mkdtemp() replaces the six X's in place, so pattern holds the real path afterwards;
        // process 4120 gets process-4120- plus six characters.
        std::string pattern = base + "/" + kProcessPrefix + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            if (error) *error = systemError("The folder for temporary copies cannot be created");
            return {};
        }
        const int fd =
            open((pattern + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // ENOENT means the new folder has already vanished, so the next pass makes another under a
        // fresh name.
        if (fd < 0 && errno == ENOENT) continue;
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // The error is built before close(), which could change errno.
            if (error) *error = systemError("The folder for temporary copies cannot be locked");
            if (fd >= 0) close(fd);
            return {};
        }
        // Reached with an open descriptor only after the base has changed; closing it releases the
        // old folder, which a later clean-up may then empty.
        if (state.lockFd >= 0) close(state.lockFd);
        state = {pattern, fd};
        return state.path;
    }
    if (error) *error = systemError("The folder for temporary copies cannot be created");
    return {};
}

void VXCachesFolder::clearCaches() {
    const std::string base = cachesPath();
    if (!isOwnDirectory(base)) return;
    std::string own;
    {
        // Held just long enough to copy the path, so the slow directory walk does not block other
        // callers.
        std::lock_guard lock(folderMutex());
        own = processFolderState().path;
    }
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        const fs::file_status st = it->symlink_status(ec);
        if (ec || fs::is_symlink(st)) continue;
        if (fs::is_directory(st)) {
            if (p.string() == own || isHeld(p.string())) continue;
            deleteImageFiles(p, 0);
            // A finished process's folder with nothing else left goes as well.
            std::error_code e2;
            // remove() deletes a directory only when it is empty, so the lock file has to go
            // first.
            fs::remove(p / kLockName, e2);
            if (!fs::remove(p, e2)) {
                // Something other than copies stayed: keep the folder as it was.
            }
            continue;
        }
        // The extension comes with its dot: "a.tiff" gives ".tiff", cut to "tiff" for the check.
        std::string ext = p.extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        if (fs::is_regular_file(st) && isImageExtension(ext)) fs::remove(p, ec), ec.clear();
    }
}

bool VXCachesFolder::isImageExtension(const std::string& extension) {
    return vx::TypeIdentifiers::isReadableExtension(extension);
}

// An empty path brings the default location back, because cachesPath() uses the override only when
// it is not empty.
void VXCachesFolder::setCachesPathForTesting(std::string path) {
    std::lock_guard lock(folderMutex());
    overridePath() = std::move(path);
}
