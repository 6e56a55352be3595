#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

Status FileSystem::writeFileAtomically(const std::string& path, const void* bytes, std::size_t length) {
    std::string tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return systemError(kErrorWriteFailed, "Cannot create", tmpl, errno);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    int err = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += std::size_t(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return systemError(kErrorWriteFailed, "Cannot write", path, err);
    }
    return {};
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
