// Swap files of VXImage: the pixels in a private temporary file, shared by
// copies through a process-wide use count.

#include "engine/VXImage.h"

#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, int>& sPaths() {
    static std::map<std::string, int> paths;
    return paths;
}

bool writeAll(int fd, const void* buffer, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= std::size_t(n);
    }
    return true;
}

bool readAll(int fd, void* buffer, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = ::read(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= std::size_t(n);
    }
    return true;
}

double systemClock() {
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) / 1e6;
}

}  // namespace

double (*VXImage::swapClock)() = systemClock;

void VXImage::registerSwapPath(const std::string& path) {
    std::lock_guard lock(registryMutex());
    ++sPaths()[path];
}

void VXImage::unregisterSwapPath(const std::string& path) {
    std::lock_guard lock(registryMutex());
    auto it = sPaths().find(path);
    if (it != sPaths().end() && it->second > 1) {
        --it->second;
        return;
    }
    if (it != sPaths().end()) sPaths().erase(it);
    ::unlink(path.c_str());  // a file already gone is not an error
}

int VXImage::swapPathUseCount(const std::string& path) {
    std::lock_guard lock(registryMutex());
    auto it = sPaths().find(path);
    return it == sPaths().end() ? 0 : it->second;
}

void VXImage::shareSwapPathOf(const VXImage& other) {
    if (!other.swapPath_) return;
    swapPath_ = other.swapPath_;
    registerSwapPath(*swapPath_);
}

bool VXImage::swapAndClearData(bool clear) {
    if (swapPath_ && !data_) return true;
    if (!data_) return false;
    // Pixels beside a swap file may have been edited since the file was
    // written: they go to a fresh file (copies still sharing the old one keep
    // theirs), never dropped in favour of the old contents.

    // The time-stamp name, with the counter suffixes appended one after the
    // other while a file is in the way. The file is created exclusively and
    // never through a link, so nothing else can be made to receive the pixels.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%f", swapClock());
    std::string path = (std::filesystem::temp_directory_path() / stamp).string();
    int fd = -1;
    for (int counter = 0; counter < 10000; ++counter) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
        path += std::to_string(counter);
    }
    if (fd < 0) {
        VX_LOG_ERROR("Cannot create a swap file: %s", std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, data_.get(), std::size_t(imageWidth_ * imageHeight_ * 16));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        VX_LOG_ERROR("Cannot write the swap file %s", path.c_str());
        ::unlink(path.c_str());
        return false;
    }
    if (clear) data_.reset();
    if (swapPath_) {
        const std::string previous = *swapPath_;
        swapPath_.reset();
        unregisterSwapPath(previous);
    }
    swapPath_ = path;
    registerSwapPath(path);
    return true;
}

VXImage::Pixels VXImage::readSwapFile() const {
    if (!swapPath_) return nullptr;
    const int fd = ::open(swapPath_->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    Pixels pixels = allocatePixels(imageWidth_, imageHeight_);
    const bool ok = pixels && readAll(fd, pixels.get(), std::size_t(imageWidth_ * imageHeight_ * 16));
    ::close(fd);
    if (!ok) return nullptr;
    return pixels;
}

bool VXImage::load() {
    if (data_) return true;
    Pixels pixels = readSwapFile();
    if (!pixels) return false;
    data_ = std::move(pixels);
    const std::string path = *swapPath_;
    swapPath_.reset();
    unregisterSwapPath(path);
    return true;
}

std::shared_ptr<VXImage> VXImage::swapAndReturnCopy() {
    if (!data_) return nullptr;
    auto copy = copyNoData();
    if (!swapAndClearData(false)) return nullptr;
    copy->data_ = std::move(data_);
    return copy;
}

void VXImage::makeEmptyData() {
    if (data_) return;
    if (swapPath_) {
        const std::string path = *swapPath_;
        swapPath_.reset();
        unregisterSwapPath(path);
    }
    data_ = allocatePixels(imageWidth_, imageHeight_);
}
