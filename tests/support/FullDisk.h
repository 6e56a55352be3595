#pragma once
// A nearly full disk for tests of writes that must fail cleanly. Where the
// test may mount one (as root, as CI runs) it is a small tmpfs mounted at the
// folder, which fill() takes up with a filler file to the last few
// kilobytes, so the writes meet the kernel's own ENOSPC. Elsewhere the folder
// is an ordinary one and fill() turns on the atomic writer's stand-in for a
// full disk (FileSystem::setFreeSpaceForTesting), which fails the same way.
// Child processes see the full disk only when it is mounted.

#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fixtures {

class FullDisk {
public:
    static constexpr const char* kFillerName = ".full-disk-filler";

    explicit FullDisk(std::filesystem::path folder, std::size_t size = std::size_t(4) << 20)
        : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~FullDisk() {
        vx::FileSystem::setFreeSpaceForTesting(std::nullopt);
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Once the earlier files are in place: every byte but `freeBytes` taken.
    void fill(std::size_t freeBytes = 8192) {
        if (!mounted_) {
            vx::FileSystem::setFreeSpaceForTesting(freeBytes);
            return;
        }
        const std::string filler = (folder_ / kFillerName).string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        std::vector<char> block(1 << 16, 'x');
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
            size += n;
        }
        if (::ftruncate(fd, std::max<off_t>(0, size - off_t(freeBytes))) != 0) size = 0;
        ::close(fd);
    }

    // The names in the folder, the filler left out, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename() != kFillerName) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace fixtures
