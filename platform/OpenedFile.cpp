/*
 * Owns a file descriptor, closes it on destruction and reads the file's content through it.
 */
#include "platform/OpenedFile.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx {

OpenedFile::OpenedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

OpenedFile::~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<Bytes> OpenedFile::readAll() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return Error(kVXErrorDomain, kErrorReadFailed, "Cannot read " + path_ + ": " + std::strerror(errno));
    if (std::size_t(st.st_size) > FileSystem::kMaxReadBytes)
        return Error(kVXErrorDomain, kErrorTooLarge, "File too large: " + path_);
    // The size is taken once: bytes appended after the fstat are not read, and an empty file skips
    // the loop.
    Bytes bytes(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return less than asked, so each one continues at the offset reached.
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error(kVXErrorDomain, kErrorReadFailed, "Cannot read " + path_ + ": " + std::strerror(errno));
        if (n == 0) break;
        done += std::size_t(n);
    }
    // Drops the unfilled tail when the file shrank meanwhile.
    bytes.resize(done);
    return bytes;
}

}  // namespace vx
