#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vx {

namespace {
Error systemError(ErrorCode code, const std::string& what, const std::string& path, int err) {
    return Error(kVXErrorDomain, code, what + " " + path + ": " + std::strerror(err));
}
}  // namespace

Result<Bytes> FileSystem::readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemError(errno == ENOENT ? kErrorFileNotFound : kErrorReadFailed, "Cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error(kVXErrorDomain, kErrorReadFailed, "Not a regular file: " + path);
    }
    if (std::size_t(st.st_size) > kMaxReadBytes) {
        ::close(fd);
        return Error(kVXErrorDomain, kErrorTooLarge, "File too large: " + path);
    }
    Bytes bytes(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return systemError(kErrorReadFailed, "Cannot read", path, err);
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

namespace {

// Bytes an atomic write may still put on the stand-in full disk; negative: no stand-in.
std::atomic<long long> freeSpaceForTesting{-1};

// ::write with the testing stand-in in front of it.
ssize_t writeSome(int fd, const std::uint8_t* p, std::size_t length) {
    long long space = freeSpaceForTesting.load();
    if (space >= 0) {
        if (space == 0) {
            errno = ENOSPC;
            return -1;
        }
        length = std::min<std::size_t>(length, std::size_t(space));
        freeSpaceForTesting.fetch_sub(static_cast<long long>(length));
    }
    return ::write(fd, p, length);
}

std::string parentFolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Error writeError(const std::string& path, int err) {
    return Error(kVXErrorDomain, kErrorWriteFailed, "Cannot write " + path + ": " + FileSystem::describeError(err));
}

}  // namespace

void FileSystem::setFreeSpaceForTesting(std::optional<std::size_t> bytes) {
    freeSpaceForTesting.store(bytes ? static_cast<long long>(*bytes) : -1);
}

unsigned FileSystem::documentMode() {
    // The umask is read from the process's status: setting it to read it back
    // would race with files other threads create meanwhile.
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return 0666u & ~mask;
}

std::string FileSystem::describeError(int err) {
    switch (err) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file is too large for the disk";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "a folder of that name is in the way";
    case ENAMETOOLONG: return "the name is too long";
    case EIO: return "the disk reported an input/output error";
    default: return std::strerror(err);
    }
}

std::optional<std::string> FileSystem::problemReading(const std::string& path) {
    if (path.empty()) return std::string("no file was named (the name is empty)");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return std::string("there is no file of this name");
        return "it cannot be read: " + describeError(err);
    }
    if (S_ISDIR(st.st_mode)) return std::string("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return std::string("it is not an ordinary file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "it cannot be read: " + describeError(errno);
    ::close(fd);
    return std::nullopt;
}

std::string FileSystem::temporaryTemplateBeside(const std::string& path) {
    // Hidden, and after the target's name: a name that sorts with the target
    // and that no image or document reader takes for a finished file.
    const std::string folder = parentFolderOf(path);
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
    if (name.size() + kAdded > std::size_t(limit)) {
        std::size_t keep = std::size_t(limit) > kAdded ? std::size_t(limit) - kAdded : 0;
        // Cut on a character's first byte, so the shortened name stays readable.
        while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
}

Result<std::string> FileSystem::writeTemporaryBeside(const std::string& path, const void* bytes, std::size_t length,
                                                     Access access) {
    std::string tmpl = temporaryTemplateBeside(path);
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return writeError(path, errno);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    int err = 0;
    while (done < length) {
        const ssize_t n = writeSome(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    if (err == 0 && access == Access::Document && ::fchmod(fd, documentMode()) != 0) err = errno;
    // Space the file system only allots on the way to the disk fails here.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err == 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) err = errno;
        else if (std::size_t(st.st_size) != length) err = EIO;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return writeError(path, err);
    }
    return tmpl;
}

Status FileSystem::replaceWithTemporary(const std::string& temporary, const std::string& path) {
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return writeError(path, err);
    }
    // The new name itself reaches the disk with the folder.
    if (const int dir = ::open(parentFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Status FileSystem::writeFileAtomically(const std::string& path, const void* bytes, std::size_t length,
                                       Access access) {
    auto temporary = writeTemporaryBeside(path, bytes, length, access);
    if (!temporary) return temporary.error();
    return replaceWithTemporary(*temporary, path);
}

bool FileSystem::isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSystem::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileSystem::applicationDataFolder() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : "/tmp") / ".local" / "share";
    }
    return (base / "Veltrix Software" / "Quenara").string();
}

}  // namespace vx
