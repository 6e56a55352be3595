/*
 * Maps a file in the constructor and releases it in the destructor; a failed step leaves mapped_
 * null, with nothing to unmap.
 */
#include "platform/metadata/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

MappedFile::MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // mmap refuses a zero length, so an empty file stays unmapped.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // The mapping outlasts the descriptor, which is closed below either way.
        void* mapped = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            mapped_ = mapped;
            bytes_ = ByteReader(static_cast<const std::uint8_t*>(mapped), std::size_t(st.st_size));
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    // The length to unmap is kept only in bytes_.
    if (mapped_) ::munmap(mapped_, bytes_.size());
}

}  // namespace vx
