#include "platform/ImageHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

namespace vx {

namespace {

// Reads up to n bytes at an offset; how many it got.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t n)>;

// The JPEG library's own reading of the header, the same call the image
// reader makes before it starts decompressing (which is when a progressive
// file gets its coefficient buffers): whatever markers, junk or fill that
// library tolerates, it tolerates here too, and a header it cannot read stops
// the reader as well. Its warnings (stray bytes before a marker) are no
// news to anyone and stay quiet.
struct JPEGErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

// A plain function around the library so that nothing with a destructor
// lies between setjmp and longjmp.
bool readJPEGHeader(const std::uint8_t* data, std::size_t size, std::FILE* file, std::uint64_t* width,
                    std::uint64_t* height) {
    jpeg_decompress_struct info{};
    JPEGErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (file)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    *width = info.image_width;
    *height = info.image_height;
    jpeg_destroy_decompress(&info);
    return ok;
}

std::optional<ImageHeader::Size> jpegSize(const std::uint8_t* data, std::size_t size, std::FILE* file) {
    std::uint64_t width = 0, height = 0;
    if (!readJPEGHeader(data, size, file, &width, &height) || width == 0 || height == 0) return std::nullopt;
    return ImageHeader::Size{width, height};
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

bool isJPEG(const std::uint8_t* magic, std::size_t n) { return n >= 2 && magic[0] == 0xFF && magic[1] == 0xD8; }
bool isGIF(const std::uint8_t* magic, std::size_t n) {
    return n >= 4 && std::equal(magic, magic + 4, reinterpret_cast<const std::uint8_t*>("GIF8"));
}

}  // namespace

std::optional<ImageHeader::Size> ImageHeader::declaredSize(const std::uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    if (isJPEG(data, size)) return jpegSize(data, size, nullptr);
    if (!isGIF(data, size)) return std::nullopt;
    return gifSize([&](std::uint64_t offset, std::uint8_t* into, std::size_t n) -> std::size_t {
        if (offset >= size) return 0;
        const std::size_t got = std::min<std::uint64_t>(n, size - offset);
        std::copy(data + offset, data + offset + got, into);
        return got;
    });
}

std::optional<ImageHeader::Size> ImageHeader::declaredSizeOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::uint8_t magic[4] = {};
    const ssize_t n = ::pread(fd, magic, sizeof magic, 0);
    const std::size_t got = n > 0 ? std::size_t(n) : 0;
    std::optional<Size> size;
    if (isJPEG(magic, got)) {
        if (std::FILE* file = ::fdopen(fd, "rb")) {
            size = jpegSize(nullptr, 0, file);
            std::fclose(file);
            return size;
        }
    } else if (isGIF(magic, got)) {
        size = gifSize([&](std::uint64_t offset, std::uint8_t* into, std::size_t want) -> std::size_t {
            std::size_t read = 0;
            while (read < want) {
                const ssize_t r = ::pread(fd, into + read, want - read, off_t(offset + read));
                if (r <= 0) break;
                read += std::size_t(r);
            }
            return read;
        });
    }
    ::close(fd);
    return size;
}

}  // namespace vx
