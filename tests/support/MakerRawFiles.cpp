#include "support/MakerRawFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vx::test {

namespace {

// A little-endian TIFF put together directory by directory: each directory
// at the end of what is written so far, its values right after it.
class TiffBytes {
public:
    struct Field {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> data;
    };

    explicit TiffBytes(const char* header) {
        bytes.insert(bytes.end(), header, header + 4);
        put32(bytes.size(), 8);
    }

    static Field shorts(std::uint16_t tag, std::vector<std::uint16_t> values) {
        Field f{tag, 3, std::uint32_t(values.size()), {}};
        for (std::uint16_t v : values) f.data.insert(f.data.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        return f;
    }
    static Field longs(std::uint16_t tag, std::vector<std::uint32_t> values) {
        Field f{tag, 4, std::uint32_t(values.size()), {}};
        for (std::uint32_t v : values)
            f.data.insert(f.data.end(),
                          {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
        return f;
    }
    static Field ascii(std::uint16_t tag, const std::string& text) {
        Field f{tag, 2, std::uint32_t(text.size() + 1), {text.begin(), text.end()}};
        f.data.push_back(0);
        return f;
    }
    static Field undefined(std::uint16_t tag, std::vector<std::uint8_t> data) {
        return Field{tag, 7, std::uint32_t(data.size()), std::move(data)};
    }
    static Field byteValues(std::uint16_t tag, std::vector<std::uint8_t> data) {
        return Field{tag, 1, std::uint32_t(data.size()), std::move(data)};
    }

    // Writes a directory (its fields sorted by tag) and answers its offset.
    std::size_t directory(std::vector<Field> fields) {
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
        if (bytes.size() % 2) bytes.push_back(0);
        const std::size_t at = bytes.size();
        put16(at, std::uint16_t(fields.size()));
        std::size_t values = at + 2 + fields.size() * 12 + 4;
        bytes.resize(values, 0);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const std::size_t entry = at + 2 + i * 12;
            put16(entry, f.tag);
            put16(entry + 2, f.type);
            put32(entry + 4, f.count);
            if (f.data.size() <= 4) {
                std::copy(f.data.begin(), f.data.end(), bytes.begin() + std::ptrdiff_t(entry + 8));
                where_.push_back({at, f.tag, entry + 8});
            } else {
                if (bytes.size() % 2) bytes.push_back(0);
                put32(entry + 8, std::uint32_t(bytes.size()));
                where_.push_back({at, f.tag, bytes.size()});
                bytes.insert(bytes.end(), f.data.begin(), f.data.end());
            }
        }
        return at;
    }
    // Where the value of a directory's field is kept (to fill in an offset later).
    std::size_t valueOf(std::size_t directory, std::uint16_t tag) const {
        for (const auto& w : where_)
            if (w.directory == directory && w.tag == tag) return w.at;
        throw std::logic_error("no such field");
    }
    std::size_t append(const std::vector<std::uint8_t>& data) {
        if (bytes.size() % 2) bytes.push_back(0);
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    void put16(std::size_t at, std::uint16_t v) {
        if (bytes.size() < at + 2) bytes.resize(at + 2);
        bytes[at] = std::uint8_t(v);
        bytes[at + 1] = std::uint8_t(v >> 8);
    }
    void put32(std::size_t at, std::uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    }

    std::vector<std::uint8_t> bytes;

private:
    struct Where {
        std::size_t directory;
        std::uint16_t tag;
        std::size_t at;
    };
    std::vector<Where> where_;
};

// The Panasonic bit stream as its decoder reads it: blocks of 16 KiB whose
// two parts are swapped at byte 0x2008, read from their end towards their
// start in 16-bit words whose bytes come in the order the decoder gives them.
class PanasonicBits {
public:
    void put(int bits, unsigned value) {
        if (position_ == 0) nextBlock();
        position_ = (position_ - bits) & 0x1ffff;
        const std::size_t byte = std::size_t(position_ >> 3 ^ 0x3ff0);
        const unsigned shift = unsigned(position_ & 7);
        const unsigned mask = ((1u << bits) - 1) << shift;
        if (byte + 1 >= kBlock && (mask >> 8)) throw std::logic_error("Panasonic bits past the block");
        unsigned word = block_[byte] | (byte + 1 < kBlock ? block_[byte + 1] << 8 : 0);
        word = (word & ~mask) | ((value << shift) & mask);
        block_[byte] = std::uint8_t(word);
        if (byte + 1 < kBlock) block_[byte + 1] = std::uint8_t(word >> 8);
    }
    std::vector<std::uint8_t> finish() {
        if (started_) emit();
        return std::move(out_);
    }

private:
    static constexpr std::size_t kBlock = 0x4000, kSwap = 0x2008;
    void nextBlock() {
        if (started_) emit();
        started_ = true;
        block_.fill(0);
    }
    void emit() {
        out_.insert(out_.end(), block_.begin() + kSwap, block_.end());
        out_.insert(out_.end(), block_.begin(), block_.begin() + kSwap);
    }
    std::array<std::uint8_t, kBlock> block_{};
    std::vector<std::uint8_t> out_;
    int position_ = 0;
    bool started_ = false;
};

// Groups of 14 pixels: the first of each colour sent whole (its high 8 bits,
// then its low 4), the others as differences of 8 bits from the one two
// columns before, every third pixel preceded by a 2-bit shift (always 0 here).
std::vector<std::uint8_t> panasonicCode(const std::vector<std::uint16_t>& mosaic, int width, int height) {
    if (width % 14) throw std::invalid_argument("RW2: the width must be a multiple of 14");
    PanasonicBits bits;
    for (int row = 0; row < height; ++row) {
        int previous[2] = {0, 0};
        for (int col = 0; col < width; ++col) {
            const int i = col % 14;
            const int v = mosaic[std::size_t(row) * std::size_t(width) + std::size_t(col)];
            if (i % 3 == 2) bits.put(2, 0);
            if (i < 2) {
                if (v < 16 || v > 4095) throw std::invalid_argument("RW2: a group's first value out of range");
                bits.put(8, unsigned(v >> 4));
                bits.put(4, unsigned(v & 15));
            } else {
                const int base = std::max(previous[i & 1] - 0x80, 0);
                const int step = v == previous[i & 1] ? 0 : v - base;
                if (step < 0 || step > 255 || (step == 0 && v != previous[i & 1]))
                    throw std::invalid_argument("RW2: neighbouring values too far apart");
                bits.put(8, unsigned(step));
            }
            previous[i & 1] = v;
        }
    }
    return bits.finish();
}

std::vector<std::uint8_t> bigEndian32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// An ISO base media box: its size, its type and what it holds.
std::vector<std::uint8_t> box(const char* type, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> out = bigEndian32(std::uint32_t(8 + content.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

std::vector<std::uint8_t> rw2Bytes(const LinearImage& image, const DngSpec& spec, const Rw2Layout& layout) {
    const std::vector<std::uint16_t> mosaic = makeMosaic(image, spec);
    const std::vector<std::uint8_t> data = panasonicCode(mosaic, image.width, image.height);
    const auto w = std::uint16_t(image.width), h = std::uint16_t(image.height);
    const auto multiplier = [&](int c) {
        return std::uint16_t(std::lround(256.0 / spec.asShotNeutral[std::size_t(c)]));
    };
    // The decoder adds 15 to the black levels of raw format 4.
    const auto black = std::uint16_t(std::max(int(spec.blackLevel) - 15, 0));
    using T = TiffBytes;
    T tiff("IIU\0");
    std::vector<T::Field> fields = {
        T::undefined(0x0001, {'0', '3', '4', '0'}),
        T::shorts(0x0002, {w}),
        T::shorts(0x0003, {h}),
        T::shorts(0x0004, {0}),
        T::shorts(0x0005, {0}),
        T::shorts(0x0006, {h}),
        T::shorts(0x0007, {w}),
        T::shorts(0x0009, {std::uint16_t(1 + int(spec.cfa))}),
        T::shorts(0x000a, {12}),
        T::shorts(0x000b, {34316}),
        T::shorts(0x000e, {spec.whiteLevel}),
        T::shorts(0x000f, {spec.whiteLevel}),
        T::shorts(0x0010, {spec.whiteLevel}),
        T::shorts(0x0017, {spec.iso}),
        T::shorts(0x001c, {black}),
        T::shorts(0x001d, {black}),
        T::shorts(0x001e, {black}),
        T::shorts(0x0024, {multiplier(0)}),
        T::shorts(0x0025, {multiplier(1)}),
        T::shorts(0x0026, {multiplier(2)}),
        T::shorts(0x002d, {4}),
        T::ascii(0x010f, "Panasonic"),
        T::ascii(0x0110, spec.model),
        T::longs(0x0111, {0}),
        T::shorts(0x0112, {1}),
        T::shorts(0x0116, {h}),
        T::longs(0x0118, {0}),
    };
    if (layout.byteCount)
        fields.push_back(T::longs(0x0117, {layout.declaredBytes.value_or(std::uint32_t(data.size()))}));
    const std::size_t ifd = tiff.directory(fields);
    const std::size_t at = tiff.append(data);
    tiff.put32(tiff.valueOf(ifd, 0x0111), std::uint32_t(at));
    tiff.put32(tiff.valueOf(ifd, 0x0118), std::uint32_t(at));
    return tiff.bytes;
}

std::vector<std::uint8_t> nefBytes(int width, int height, const std::vector<std::uint8_t>& strip,
                                   std::optional<std::uint32_t> declaredBytes) {
    // The maker's note: "Nikon", its version, then a TIFF of its own whose
    // offsets count from that TIFF's header.
    TiffBytes note("II*\0");
    std::vector<std::uint8_t> curve = {0x44, 0x10};                       // version: a curve of its own length follows
    for (int k = 0; k < 4; ++k) curve.insert(curve.end(), {0x00, 0x08});  // predictors of 2048
    curve.insert(curve.end(), {0x00, 0x10});                              // 4096 curve entries
    for (int v = 0; v < 4096; ++v) curve.insert(curve.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    note.directory({TiffBytes::undefined(0x0001, {'0', '2', '1', '0'}), TiffBytes::undefined(0x0096, curve)});
    std::vector<std::uint8_t> makerNote = {'N', 'i', 'k', 'o', 'n', 0, 0x02, 0x10, 0x00, 0x00};
    append(makerNote, note.bytes);

    using T = TiffBytes;
    T tiff("II*\0");
    const std::size_t ifd0 = tiff.directory({
        T::longs(0x00fe, {1}),
        T::longs(0x0100, {160}),
        T::longs(0x0101, {120}),
        T::ascii(0x010f, "NIKON CORPORATION"),
        T::ascii(0x0110, "NIKON D9X"),
        T::shorts(0x0112, {1}),
        T::ascii(0x0131, "Ver.1.00"),
        T::longs(0x014a, {0}),
        T::longs(0x8769, {0}),
    });
    // The strip before the directories, as a camera that writes them last
    // does: a decoder reading past it reads them.
    const std::size_t stripAt = tiff.append(strip);
    const std::size_t raw = tiff.directory({
        T::longs(0x00fe, {0}),
        T::longs(0x0100, {std::uint32_t(width)}),
        T::longs(0x0101, {std::uint32_t(height)}),
        T::shorts(0x0102, {12}),
        T::shorts(0x0103, {34713}),
        T::shorts(0x0106, {32803}),
        T::longs(0x0111, {0}),
        T::shorts(0x0115, {1}),
        T::longs(0x0116, {std::uint32_t(height)}),
        T::longs(0x0117, {declaredBytes.value_or(std::uint32_t(strip.size()))}),
        T::shorts(0x828d, {2, 2}),
        T::byteValues(0x828e, {0, 1, 1, 2}),
    });
    const std::size_t exif = tiff.directory({T::shorts(0x8827, {200}), T::undefined(0x927c, makerNote)});
    tiff.put32(tiff.valueOf(ifd0, 0x014a), std::uint32_t(raw));
    tiff.put32(tiff.valueOf(ifd0, 0x8769), std::uint32_t(exif));
    tiff.put32(tiff.valueOf(raw, 0x0111), std::uint32_t(stripAt));
    return tiff.bytes;
}

std::vector<std::uint8_t> cr3Bytes(int width, int height, std::uint32_t mediaSize, std::size_t mdatBytes) {
    std::vector<std::uint8_t> ftypContent = {'c', 'r', 'x', ' ', 0, 0, 0, 1, 'c', 'r', 'x', ' ', 'i', 's', 'o', 'm'};
    const std::vector<std::uint8_t> ftyp = box("ftyp", ftypContent);

    // CMP1: the coded picture's header (big-endian): version 1.0, the frame
    // and its one tile, 14 bits, four planes in an RGGB layout, no levels of
    // wavelets, the size of the header the data begin with.
    std::vector<std::uint8_t> cmp1(64, 0);
    cmp1[4] = 0x01;
    const auto put = [&](std::size_t at, std::uint32_t v) {
        const auto b = bigEndian32(v);
        std::copy(b.begin(), b.end(), cmp1.begin() + std::ptrdiff_t(at));
    };
    put(8, std::uint32_t(width));
    put(12, std::uint32_t(height));
    put(16, std::uint32_t(width));
    put(20, std::uint32_t(height));
    cmp1[24] = 14;
    cmp1[25] = 0x40;
    put(28, 32);

    // The CRAW sample description: 82 bytes of its own (a visual sample
    // entry and the maker's additions), then CMP1.
    std::vector<std::uint8_t> craw(82, 0);
    craw[7] = 1;  // data reference index
    craw[24] = std::uint8_t(width >> 8);
    craw[25] = std::uint8_t(width);
    craw[26] = std::uint8_t(height >> 8);
    craw[27] = std::uint8_t(height);
    append(craw, box("CMP1", cmp1));
    std::vector<std::uint8_t> stsd = {0, 0, 0, 0, 0, 0, 0, 1};
    append(stsd, box("CRAW", craw));

    std::vector<std::uint8_t> stsz = {0, 0, 0, 0};
    append(stsz, bigEndian32(mediaSize));
    append(stsz, bigEndian32(1));
    std::vector<std::uint8_t> co64 = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // filled in below

    std::vector<std::uint8_t> stbl = box("stsd", stsd);
    append(stbl, box("stsz", stsz));
    const std::size_t co64InStbl = stbl.size() + 8 + 8;  // where the offset lies in stbl's content
    append(stbl, box("co64", co64));
    std::vector<std::uint8_t> hdlr = {0, 0, 0, 0, 0, 0, 0, 0, 'v', 'i', 'd', 'e', 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0};
    std::vector<std::uint8_t> mdia = box("hdlr", hdlr);
    const std::size_t minfInMdia = mdia.size();
    append(mdia, box("minf", box("stbl", stbl)));
    const std::vector<std::uint8_t> moov = box("moov", box("trak", box("mdia", mdia)));

    std::vector<std::uint8_t> file = ftyp;
    const std::size_t moovAt = file.size();
    append(file, moov);
    const std::size_t mdatContent = file.size() + 8;
    // The declared size, not the bytes held: a file cut short says more than it has.
    std::vector<std::uint8_t> mdatHeader = bigEndian32(std::uint32_t(8 + std::max<std::size_t>(mediaSize, mdatBytes)));
    mdatHeader.insert(mdatHeader.end(), {'m', 'd', 'a', 't'});
    append(file, mdatHeader);
    file.resize(file.size() + mdatBytes, 0);
    // moov > trak > mdia > minf > stbl > co64's offset
    const std::size_t co64Offset = moovAt + 8 + 8 + 8 + minfInMdia + 8 + 8 + co64InStbl;
    const auto offset = bigEndian32(std::uint32_t(mdatContent));
    std::copy(offset.begin(), offset.end(), file.begin() + std::ptrdiff_t(co64Offset + 4));
    return file;
}

}  // namespace vx::test
