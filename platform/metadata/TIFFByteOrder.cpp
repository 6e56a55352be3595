/*
 * Passes the strips of a TIFF through libtiff into a byte buffer, in a chosen byte order. One
 * Channel feeds libtiff the source file and another catches what it writes; the callbacks keep a
 * virtual file position for each. turnStrips copies the layout tags, then turns on collecting for
 * the strips alone, so that libtiff's header and directory are counted in the position but not
 * stored. Where each strip landed is checked against libtiff's own record, and a failure at any of
 * these steps puts the buffer back to its former length.
 */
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

// What libtiff reads (the encoder's file) or writes (the result), with the
// first error it said.
struct Channel {
    // Reading: the encoder's file.
    const EncodedTIFF* in = nullptr;
    // Writing: the strips go into `out`, each at an even offset, while
    // `collecting`; libtiff's header and directory are not kept (the result
    // has its own). `shift` takes libtiff's offsets to where the bytes land.
    Bytes* out = nullptr;
    // `stripStarts` is set before each strip and cleared by its first write, which is the moment
    // when the strip gets its place.
    bool collecting = false, stripStarts = false;
    std::int64_t shift = 0;
    // Where the current strip starts in `out`.
    std::uint64_t stripAt = 0;
    // The position and the end of the file as libtiff sees it. They differ from positions in
    // `out`, which may already hold other bytes and has padding between strips.
    std::uint64_t at = 0, end = 0;
    std::string error;

    std::uint64_t size() const { return in ? in->size() : end; }
};

// Gives what is left when libtiff asks for more, 0 at the end or on a writing channel, and -1 when
// the file cannot be read.
tmsize_t readProc(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Channel*>(h);
    if (!c->in || size < 0 || c->at >= c->in->size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), c->in->size() - c->at);
    if (!c->in->readBytes(c->at, n, static_cast<std::uint8_t*>(data))) return -1;
    c->at += n;
    return tmsize_t(n);
}

// Moves the position and the end even when the bytes are dropped, so that the offsets libtiff
// works out stay consistent with one another.
tmsize_t writeProc(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Channel*>(h);
    if (!c->out || size < 0) return -1;
    const std::uint64_t end = c->at + std::uint64_t(size);
    if (end > 0xFFFFFFFFu) return -1;  // classic TIFF
    if (c->collecting) {
        Bytes& out = *c->out;
        if (c->stripStarts) {
            if (out.size() % 2) out.push_back(0);
            // With 1001 bytes in `out`, one byte of padding makes 1002; if libtiff stands at 8,
            // the shift is 994. Later writes of the same strip keep that shift and so land right
            // behind the first.
            c->shift = std::int64_t(out.size()) - std::int64_t(c->at);
            c->stripAt = out.size();
            c->stripStarts = false;
        }
        const std::int64_t to = std::int64_t(c->at) + c->shift;
        if (to < std::int64_t(c->stripAt)) return -1;  // before the strip being written: not how libtiff appends
        // Grows the buffer only when the write passes its end, since libtiff may go back and write
        // over part of the current strip.
        if (std::uint64_t(to) + std::uint64_t(size) > out.size()) out.resize(std::size_t(to + size));
        std::copy_n(static_cast<const std::uint8_t*>(data), size, out.begin() + to);
    }
    c->at = end;
    c->end = std::max(c->end, end);
    return size;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto* c = static_cast<Channel*>(h);
    std::uint64_t base = whence == SEEK_CUR ? c->at : whence == SEEK_END ? c->size() : 0;
    // The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the
    // right place: 10 plus (2^64 - 4) is 6.
    const std::uint64_t to = base + offset;
    if (to > 0xFFFFFFFFu) return toff_t(-1);
    c->at = to;
    if (c->out) c->end = std::max(c->end, to);
    return to;
}

// The Channel belongs to the caller, so closing has nothing to release.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Channel*>(h)->size(); }
// Returning 0 says that the file cannot be mapped, which leaves libtiff to read through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the first error, which is the one nearest the cause; later ones often just follow from it.
// Returning 1 tells libtiff that the message is dealt with, so its global handlers stay silent.
int errorProc(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* c = static_cast<Channel*>(user);
    if (c->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        c->error = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;
}
int warningProc(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closing a file opened for writing may still call the callbacks, so a Channel must outlive its
// Handle: declare the Channel first.
struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// The options can be freed as soon as the file is open, but `memory` is kept by address, as the
// handle of the callbacks and for the error handlers.
Handle open(const char* mode, Channel& memory) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, &memory);
    TIFF* t = TIFFClientOpenExt("memory", mode, &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
    TIFFOpenOptionsFree(options);
    return Handle(t);
}

// Samples of `bits` bits in the other byte order.
void swapped(std::uint8_t* data, tmsize_t size, std::uint16_t bits) {
    // Other sample sizes are left as they are.
    if (bits == 16) TIFFSwabArrayOfShort(reinterpret_cast<std::uint16_t*>(data), size / 2);
    if (bits == 32) TIFFSwabArrayOfLong(reinterpret_cast<std::uint32_t*>(data), size / 4);
    if (bits == 64) TIFFSwabArrayOfDouble(reinterpret_cast<double*>(data), size / 8);
}

bool failed(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool TIFFByteOrder::turnStrips(const EncodedTIFF& file, bool bigEndian, Bytes& out,
                               std::vector<EncodedTIFF::Strip>& placed, std::string* why) {
    // The length that undo goes back to; what `out` held before the call is not touched.
    const std::size_t before = out.size();
    placed.clear();
    Channel source;
    source.in = &file;
    Handle in = open("rm", source);
    if (!in) return failed(why, "its pixels cannot be read (" + source.error + ")");
    if (TIFFIsTiled(in.get())) return failed(why, "its pixels are in tiles");
    Channel target;
    target.out = &out;
    auto undo = [&](const std::string& text) {
        // What libtiff writes as it closes goes nowhere.
        target.collecting = false;
        out.resize(before);
        placed.clear();
        return failed(why, text);
    };
    {
        // The inner block closes the writer before the last test of target.error, so an error
        // raised while closing is still seen.
        Handle o = open(bigEndian ? "wb" : "wl", target);
        if (!o) return undo("its pixels cannot be written (" + target.error + ")");
        TIFF* i = in.get();
        TIFF* t = o.get();
        std::uint32_t width = 0, height = 0, rows = 0;
        // These values stand when the file lacks a tag. Tags for which libtiff has a default are
        // asked with TIFFGetFieldDefaulted.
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
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
        // The result's packing: the file's, unless its strips are packed anew.
        if (file.packsAnew()) {
            compression = file.packing().compression;
            predictor = file.packing().predictor;
        } else {
            TIFFGetField(i, TIFFTAG_PREDICTOR, &predictor);
        }
        // The compression must be set before the predictor: libtiff knows the predictor tag only
        // once a codec that uses it is in place.
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
        if (format != 1) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
        if (predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
        std::uint16_t extraCount = 0;
        std::uint16_t* extra = nullptr;
        if (TIFFGetField(i, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount)
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, extraCount, extra);
        if (compression == COMPRESSION_JPEG) {
            std::uint32_t tablesSize = 0;
            void* tables = nullptr;
            if (TIFFGetField(i, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tablesSize)
                TIFFSetField(t, TIFFTAG_JPEGTABLES, tablesSize, tables);
            std::uint16_t h = 2, v = 2;
            if (photometric == PHOTOMETRIC_YCBCR && TIFFGetFieldDefaulted(i, TIFFTAG_YCBCRSUBSAMPLING, &h, &v))
                TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, h, v);
        }
        // The calls above are not tested one by one; an error that libtiff reported in any of them
        // is found here, through what errorProc kept.
        if (!source.error.empty() || !target.error.empty())
            return undo("its layout cannot be copied (" + source.error + target.error + ")");
        // Bytes of 8-bit samples (and a JPEG's stream) read the same in
        // either order: the strips go as they are, never decoded again,
        // unless they are to be compressed.
        const bool raw = !file.packsAnew() && (bits == 8 || compression == COMPRESSION_JPEG);
        // libtiff's writer swaps the samples of a file in the other order
        // than the machine's before it takes their floating-point
        // differences, which its reader (and every reader built on it) then
        // gives back swapped: the samples go to it swapped already.
        const bool swapsFloats = !raw && predictor == PREDICTOR_FLOATINGPOINT && TIFFIsByteSwapped(t);
        const std::uint32_t strips = TIFFNumberOfStrips(i);
        // The loop indexes file.strips() by libtiff's strip numbers, so both must count the same.
        if (strips != file.strips().size()) return undo("its strips cannot be read");
        std::vector<std::uint8_t> buffer;
        std::vector<std::int64_t> shifts;
        // From here on what libtiff writes is strip data, and it is kept.
        target.collecting = true;
        for (std::uint32_t s = 0; s < strips; ++s) {
            target.stripStarts = true;
            tmsize_t n = -1;
            if (raw) {
                buffer.resize(std::size_t(file.strips()[s].size));
                n = TIFFReadRawStrip(i, s, buffer.data(), tmsize_t(buffer.size()));
                if (n < 0 || TIFFWriteRawStrip(t, s, buffer.data(), n) < 0)
                    return undo("its strips cannot be copied (" + source.error + target.error + ")");
            } else {
                // The buffer has room for a full strip, but the last may be shorter: 100 rows in
                // strips of 64 leave 36. Writing `n` bytes rather than the buffer's size keeps
                // stale rows out.
                buffer.resize(std::size_t(TIFFStripSize(i)));
                n = TIFFReadEncodedStrip(i, s, buffer.data(), tmsize_t(buffer.size()));
                if (n > 0 && swapsFloats) swapped(buffer.data(), n, bits);
                if (n < 0 || TIFFWriteEncodedStrip(t, s, buffer.data(), n) < 0)
                    return undo("its strips cannot be copied (" + source.error + target.error + ")");
            }
            // Where libtiff says the strip went, taken to where it landed.
            if (target.stripStarts) {
                if (out.size() % 2) out.push_back(0);
                target.stripAt = out.size();
                target.stripStarts = false;
            }
            // The strip reaches to the end of `out`, so nothing else may be appended between its
            // first write and this line.
            placed.push_back({target.stripAt, out.size() - target.stripAt});
            // Padding can change the shift from strip to strip. In the example in writeProc, a
            // strip of 101 bytes ends at 1103 and the next starts at 1104; with libtiff then at
            // 109, its shift is 995.
            shifts.push_back(target.shift);
        }
        target.collecting = false;
        // libtiff's record of the strips must be where they landed.
        std::uint64_t* offsets = nullptr;
        // Both arrays belong to libtiff and are valid only until the directory is written, so they
        // are compared first. An offset of 109 with a shift of 995 must give 1104; an empty strip
        // has no offset to compare.
        std::uint64_t* sizes = nullptr;
        if (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes) ||
            !offsets || !sizes)
            return undo("its strips cannot be placed");
        for (std::uint32_t s = 0; s < strips; ++s)
            if (sizes[s] != placed[s].size ||
                (sizes[s] && std::int64_t(offsets[s]) + shifts[s] != std::int64_t(placed[s].offset)))
                return undo("its strips cannot be placed");
        // The directory's bytes are dropped, as collecting is off, but a failure to write it still
        // fails the call.
        if (!TIFFWriteDirectory(t)) return undo("its directory cannot be written (" + target.error + ")");
    }
    if (!target.error.empty()) return undo("its pixels cannot be written (" + target.error + ")");
    return true;
}

}  // namespace vx
