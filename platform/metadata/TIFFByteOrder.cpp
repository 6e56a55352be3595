#include "platform/metadata/TIFFByteOrder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vx {

namespace {

// A file in memory that libtiff reads or writes.
struct Memory {
    const Bytes* in = nullptr;
    Bytes* out = nullptr;
    std::uint64_t at = 0;
    std::string error;

    std::uint64_t size() const { return in ? in->size() : out->size(); }
};

tmsize_t readProc(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    if (!m->in || size < 0 || m->at >= m->in->size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), m->in->size() - m->at);
    std::memcpy(data, m->in->data() + m->at, n);
    m->at += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    if (!m->out || size < 0) return -1;
    const std::uint64_t end = m->at + std::uint64_t(size);
    if (end > 0xFFFFFFFFu) return -1;  // classic TIFF
    if (end > m->out->size()) m->out->resize(std::size_t(end));
    std::memcpy(m->out->data() + m->at, data, std::size_t(size));
    m->at = end;
    return size;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(h);
    std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size() : 0;
    const std::uint64_t to = base + offset;
    if (to > 0xFFFFFFFFu) return toff_t(-1);
    if (m->out && to > m->out->size()) m->out->resize(std::size_t(to));
    m->at = to;
    return to;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Memory*>(h)->size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int errorProc(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* m = static_cast<Memory*>(user);
    if (m->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;
}
int warningProc(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

Handle open(const char* mode, Memory& memory) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, &memory);
    TIFF* t = TIFFClientOpenExt("memory", mode, &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
    TIFFOpenOptionsFree(options);
    return Handle(t);
}

Bytes failed(std::string* why, const std::string& text) {
    if (why) *why = text;
    return {};
}

}  // namespace

Bytes TIFFByteOrder::pixelsIn(const Bytes& tiff, bool bigEndian, std::string* why) {
    Memory source{&tiff, nullptr, 0, {}};
    Handle in = open("rm", source);
    if (!in) return failed(why, "its pixels cannot be read (" + source.error + ")");
    if (TIFFIsTiled(in.get())) return failed(why, "its pixels are in tiles");
    Bytes result;
    Memory target{nullptr, &result, 0, {}};
    {
        Handle out = open(bigEndian ? "wb" : "wl", target);
        if (!out) return failed(why, "its pixels cannot be written (" + target.error + ")");
        TIFF* i = in.get();
        TIFF* o = out.get();
        std::uint32_t width = 0, height = 0, rows = 0;
        std::uint16_t bits = 8, samples = 1, photometric = 2, planar = 1, compression = 1, predictor = 1, format = 1;
        TIFFGetField(i, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(i, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(i, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(i, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(i, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(i, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(i, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(i, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFGetFieldDefaulted(i, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(o, TIFFTAG_PLANARCONFIG, planar);
        TIFFSetField(o, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rows);
        if (format != 1) TIFFSetField(o, TIFFTAG_SAMPLEFORMAT, format);
        if (TIFFGetField(i, TIFFTAG_PREDICTOR, &predictor) && predictor != 1)
            TIFFSetField(o, TIFFTAG_PREDICTOR, predictor);
        std::uint16_t extraCount = 0;
        std::uint16_t* extra = nullptr;
        if (TIFFGetField(i, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount)
            TIFFSetField(o, TIFFTAG_EXTRASAMPLES, extraCount, extra);
        if (compression == COMPRESSION_JPEG) {
            std::uint32_t tablesSize = 0;
            void* tables = nullptr;
            if (TIFFGetField(i, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tablesSize)
                TIFFSetField(o, TIFFTAG_JPEGTABLES, tablesSize, tables);
            std::uint16_t h = 2, v = 2;
            if (photometric == PHOTOMETRIC_YCBCR && TIFFGetFieldDefaulted(i, TIFFTAG_YCBCRSUBSAMPLING, &h, &v))
                TIFFSetField(o, TIFFTAG_YCBCRSUBSAMPLING, h, v);
        }
        if (!source.error.empty() || !target.error.empty())
            return failed(why, "its layout cannot be copied (" + source.error + target.error + ")");
        // Bytes of 8-bit samples (and a JPEG's stream) read the same in
        // either order: the strips go as they are, never decoded again.
        const bool raw = bits == 8 || compression == COMPRESSION_JPEG;
        const std::uint32_t strips = TIFFNumberOfStrips(i);
        std::vector<std::uint8_t> buffer;
        for (std::uint32_t s = 0; s < strips; ++s) {
            if (raw) {
                std::uint64_t* sizes = nullptr;
                if (!TIFFGetField(i, TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes)
                    return failed(why, "its strips cannot be read");
                buffer.resize(std::size_t(sizes[s]));
                const tmsize_t n = TIFFReadRawStrip(i, s, buffer.data(), tmsize_t(buffer.size()));
                if (n < 0 || TIFFWriteRawStrip(o, s, buffer.data(), n) < 0)
                    return failed(why, "its strips cannot be copied (" + source.error + target.error + ")");
            } else {
                buffer.resize(std::size_t(TIFFStripSize(i)));
                const tmsize_t n = TIFFReadEncodedStrip(i, s, buffer.data(), tmsize_t(buffer.size()));
                if (n < 0 || TIFFWriteEncodedStrip(o, s, buffer.data(), n) < 0)
                    return failed(why, "its strips cannot be copied (" + source.error + target.error + ")");
            }
        }
        if (!TIFFWriteDirectory(o)) return failed(why, "its directory cannot be written (" + target.error + ")");
    }
    if (!target.error.empty()) return failed(why, "its pixels cannot be written (" + target.error + ")");
    return result;
}

}  // namespace vx
