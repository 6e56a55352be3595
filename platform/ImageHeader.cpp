#include "platform/ImageHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace vx {

namespace {

// Reads up to n bytes at an offset; how many it got.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t n)>;

std::optional<ImageHeader::Size> jpegSize(const ReadAt& read) {
    std::uint64_t at = 2;  // after SOI
    // A file with this many segments before its frame header is not a photo.
    for (int segments = 0; segments < 4096; ++segments) {
        std::uint8_t b[2];
        // Stray bytes before a marker are skipped, as the reader does.
        for (int stray = 0;; ++stray, ++at) {
            if (stray > 65536 || read(at, b, 1) != 1) return std::nullopt;
            if (b[0] == 0xFF) break;
        }
        // Fill bytes may precede a marker.
        std::uint8_t marker = 0xFF;
        while (marker == 0xFF) {
            if (read(++at, &marker, 1) != 1) return std::nullopt;
        }
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // image data before any frame
        if (read(at, b, 2) != 2) return std::nullopt;
        const std::uint32_t length = std::uint32_t(b[0]) << 8 | b[1];
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            std::uint8_t f[5];  // precision, height, width
            if (length < 7 || read(at + 2, f, 5) != 5) return std::nullopt;
            const std::uint64_t height = std::uint32_t(f[1]) << 8 | f[2], width = std::uint32_t(f[3]) << 8 | f[4];
            if (width == 0 || height == 0) return std::nullopt;  // a height set later (DNL): the reader decides
            return ImageHeader::Size{width, height};
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<ImageHeader::Size> gifSize(const ReadAt& read) {
    std::uint8_t h[13];
    if (read(0, h, sizeof h) != sizeof h) return std::nullopt;
    std::uint64_t width = std::uint32_t(h[6]) | std::uint32_t(h[7]) << 8;
    std::uint64_t height = std::uint32_t(h[8]) | std::uint32_t(h[9]) << 8;
    std::uint64_t at = 13;
    if (h[10] & 0x80) at += 3u << ((h[10] & 7) + 1);  // global colour table
    // Extensions up to the first image descriptor, whose size counts too.
    for (int blocks = 0; blocks < 4096; ++blocks) {
        std::uint8_t kind = 0;
        if (read(at, &kind, 1) != 1) break;
        if (kind == 0x2C) {
            std::uint8_t d[9];
            if (read(at + 1, d, 9) != 9) break;
            const std::uint64_t left = std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8;
            const std::uint64_t top = std::uint32_t(d[2]) | std::uint32_t(d[3]) << 8;
            width = std::max(width, left + (std::uint32_t(d[4]) | std::uint32_t(d[5]) << 8));
            height = std::max(height, top + (std::uint32_t(d[6]) | std::uint32_t(d[7]) << 8));
            break;
        }
        if (kind != 0x21) break;
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        for (int sub = 0; sub < 65536; ++sub) {
            std::uint8_t n = 0;
            if (read(at, &n, 1) != 1) return ImageHeader::Size{width, height};
            at += 1 + n;
            if (n == 0) break;
        }
    }
    if (width == 0 || height == 0) return std::nullopt;
    return ImageHeader::Size{width, height};
}

std::optional<ImageHeader::Size> declared(const ReadAt& read) {
    std::uint8_t magic[6] = {};
    const std::size_t n = read(0, magic, sizeof magic);
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return jpegSize(read);
    if (n == 6 && std::equal(magic, magic + 4, reinterpret_cast<const std::uint8_t*>("GIF8"))) return gifSize(read);
    return std::nullopt;
}

}  // namespace

std::optional<ImageHeader::Size> ImageHeader::declaredSize(const std::uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    return declared([&](std::uint64_t offset, std::uint8_t* into, std::size_t n) -> std::size_t {
        if (offset >= size) return 0;
        const std::size_t got = std::min<std::uint64_t>(n, size - offset);
        std::copy(data + offset, data + offset + got, into);
        return got;
    });
}

std::optional<ImageHeader::Size> ImageHeader::declaredSizeOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto size = declared([&](std::uint64_t offset, std::uint8_t* into, std::size_t n) -> std::size_t {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, into + got, n - got, off_t(offset + got));
            if (r <= 0) break;
            got += std::size_t(r);
        }
        return got;
    });
    ::close(fd);
    return size;
}

}  // namespace vx
