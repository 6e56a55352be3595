#include "platform/RawDataGuard.h"

#include "platform/Log.h"

#include <libraw/libraw.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vx {

namespace {

// The decoder's datastream, through which every read of the file passes: a
// read that ends at the end of the file is filled up with zeros and the bytes
// it lacked are counted, as is every byte read one at a time past the end.
// Reads of the decoder's worker threads are serialised by the decoder; the
// count is atomic all the same.
class CountingStream final : public LibRaw_abstract_datastream {
public:
    CountingStream(std::unique_ptr<LibRaw_abstract_datastream> inner, std::atomic<std::uint64_t>& pastTheEnd)
        : inner_(std::move(inner)), pastTheEnd_(pastTheEnd) {}

    int valid() override { return inner_->valid(); }
    int read(void* ptr, size_t size, size_t nmemb) override {
        std::size_t asked = 0;
        if (__builtin_mul_overflow(size, nmemb, &asked)) asked = 0;
        const INT64 before = inner_->tell();
        const int items = inner_->read(ptr, size, nmemb);
        const INT64 after = inner_->tell();
        const std::size_t got = after > before ? std::size_t(after - before) : 0;
        if (got < asked) {
            std::memset(static_cast<char*>(ptr) + got, 0, asked - got);
            pastTheEnd_ += asked - got;
        }
        return items;
    }
    int seek(INT64 offset, int whence) override { return inner_->seek(offset, whence); }
    INT64 tell() override { return inner_->tell(); }
    INT64 size() override { return inner_->size(); }
    int get_char() override {
        const int c = inner_->get_char();
        if (c < 0) ++pastTheEnd_;
        return c;
    }
    char* gets(char* s, int n) override { return inner_->gets(s, n); }
    int scanf_one(const char* format, void* value) override { return inner_->scanf_one(format, value); }
    int eof() override { return inner_->eof(); }
    void* make_jas_stream() override { return inner_->make_jas_stream(); }
    int jpeg_src(void* info) override { return inner_->jpeg_src(info); }
    void buffering_off() override { inner_->buffering_off(); }
    int lock() override { return inner_->lock(); }
    void unlock() override { inner_->unlock(); }
    const char* fname() override { return inner_->fname(); }

    // Reads for the checks, which the count leaves out; the decoder's position is kept.
    bool readAt(std::uint64_t offset, void* out, std::size_t bytes) {
        if (offset > std::uint64_t(INT64_MAX)) return false;
        const INT64 position = inner_->tell();
        bool ok = inner_->seek(INT64(offset), SEEK_SET) == 0 && inner_->tell() == INT64(offset);
        if (ok) {
            const INT64 before = inner_->tell();
            inner_->read(out, 1, bytes);
            ok = inner_->tell() - before == INT64(bytes);
        }
        inner_->seek(position, SEEK_SET);
        return ok;
    }

private:
    std::unique_ptr<LibRaw_abstract_datastream> inner_;
    std::atomic<std::uint64_t>& pastTheEnd_;
};

// A decoder handle of ours: it owns its datastream, counts data errors and
// keeps the decoder's first word on them for the log.
class GuardedRaw final : public LibRaw {
public:
    GuardedRaw() : LibRaw(0) {
        set_dataerror_handler(&GuardedRaw::dataError, this);
        set_memerror_handler(&GuardedRaw::memoryError, this);
    }
    // Nothing may reach the datastream once it is gone: the decoder lets go of it first.
    ~GuardedRaw() override { recycle(); }

    int open(const std::string& path, const std::uint8_t* data, std::size_t size) {
        std::unique_ptr<LibRaw_abstract_datastream> inner;
        try {
            if (data) {
                // The decoder only reads the buffer; its interface is not const-correct.
                inner = std::make_unique<LibRaw_buffer_datastream>(const_cast<std::uint8_t*>(data), size);
            } else {
                // As libraw_open_file: large files through stdio, the rest through a stream buffer.
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0) return LIBRAW_IO_ERROR;
                if (st.st_size > LIBRAW_USE_STREAMS_DATASTREAM_MAXSIZE)
                    inner = std::make_unique<LibRaw_bigfile_datastream>(path.c_str());
                else
                    inner = std::make_unique<LibRaw_file_datastream>(path.c_str());
            }
        } catch (const std::bad_alloc&) {
            return LIBRAW_UNSUFFICIENT_MEMORY;
        }
        if (!inner->valid()) return LIBRAW_IO_ERROR;
        stream_ = std::make_unique<CountingStream>(std::move(inner), pastTheEnd_);
        return open_datastream(stream_.get());
    }

    CountingStream* stream() { return stream_.get(); }
    libraw_internal_data_t& internal() { return *get_internal_data_pointer(); }

    void beginDecoding() {
        pastTheEnd_ = 0;
        dataErrors_ = 0;
        std::lock_guard lock(mutex_);
        firstError_.clear();
    }
    std::uint64_t pastTheEnd() const { return pastTheEnd_; }
    unsigned dataErrors() const { return dataErrors_; }
    std::string firstError() {
        std::lock_guard lock(mutex_);
        return firstError_;
    }

private:
    // The decoder calls this from the thread that met the error, one of its
    // workers as well; the words go to the log from the caller's thread.
    static void dataError(void* data, const char* file, const int offset) {
        auto* self = static_cast<GuardedRaw*>(data);
        if (self->dataErrors_++ != 0) return;
        char text[96];
        if (offset < 0)
            std::snprintf(text, sizeof text, "unexpected end of the file");
        else
            std::snprintf(text, sizeof text, "data corrupted at byte %d", offset);
        (void)file;
        std::lock_guard lock(self->mutex_);
        self->firstError_ = text;
    }
    // Its allocation failures end the decode with an error of their own.
    static void memoryError(void*, const char*, const char*) {}

    std::unique_ptr<CountingStream> stream_;
    std::atomic<std::uint64_t> pastTheEnd_{0};
    std::atomic<unsigned> dataErrors_{0};
    std::mutex mutex_;
    std::string firstError_;
};

GuardedRaw* guarded(libraw_data_t* raw) {
    if (!raw || !raw->parent_class) return nullptr;
    return dynamic_cast<GuardedRaw*>(static_cast<LibRaw*>(raw->parent_class));
}

std::string decoderName(GuardedRaw& raw) {
    libraw_decoder_info_t info{};
    if (raw.get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name) return {};
    std::string name = info.decoder_name;
    if (const auto paren = name.find('('); paren != std::string::npos) name.resize(paren);
    return name;
}

// ---------------------------------------------------------------------------
// What a TIFF-based file's directories declare.

constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileWidth = 322, kTileLength = 323,
                        kTileOffsets = 324, kTileByteCounts = 325, kSubIFDs = 330, kSamplesPerPixel = 277,
                        kImageWidth = 256, kImageLength = 257, kPanasonicRawOffset = 280;

// An entry as the directory gives it: where its values lie, their type and count.
struct Entry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t at = 0;  // the file offset of the values (of the field itself when they fit there)
};

struct Directory {
    std::uint64_t offset = 0;
    std::vector<std::pair<std::uint16_t, Entry>> entries;
    const Entry* find(std::uint16_t tag) const {
        for (const auto& [t, e] : entries)
            if (t == tag) return &e;
        return nullptr;
    }
};

class TiffReader {
public:
    TiffReader(CountingStream& stream, std::uint64_t fileSize) : stream_(stream), fileSize_(fileSize) {}

    // The directories from the header's on, their SubIFDs included; false
    // when the file is no TIFF-like file.
    bool read() {
        std::uint8_t header[8];
        if (!stream_.readAt(0, header, 8)) return false;
        if (header[0] == 'I' && header[1] == 'I')
            little_ = true;
        else if (header[0] == 'M' && header[1] == 'M')
            little_ = false;
        else
            return false;
        // TIFF's 42, a Panasonic RW2's "U", an Olympus ORF's "RO" or "SR";
        // other files that begin with a byte order (a Canon CRW) hold no TIFF directories.
        magic_ = value16(header + 2);
        if (magic_ != 42 && magic_ != 0x55 && magic_ != 0x4f52 && magic_ != 0x5253 && magic_ != 0x5352) return false;
        std::uint64_t next = value32(header + 4);
        for (int chained = 0; next && chained < 16; ++chained) next = visit(next, 0);
        return true;
    }

    bool isPanasonic() const { return magic_ == 0x55; }
    const std::vector<Directory>& directories() const { return directories_; }

    // The values of an entry of SHORT, LONG or IFD type; none when they are
    // not in the file or there are more than `limit`.
    std::optional<std::vector<std::uint64_t>> values(const Entry& e, std::uint32_t limit = 1u << 20) {
        const std::size_t size = e.type == 3 ? 2 : (e.type == 4 || e.type == 13) ? 4 : 0;
        if (!size || e.count > limit) return std::nullopt;
        std::vector<std::uint8_t> raw(std::size_t(e.count) * size);
        if (!raw.empty() && !stream_.readAt(e.at, raw.data(), raw.size())) return std::nullopt;
        std::vector<std::uint64_t> out(e.count);
        for (std::uint32_t i = 0; i < e.count; ++i) out[i] = size == 2 ? value16(&raw[i * 2]) : value32(&raw[i * 4]);
        return out;
    }
    std::optional<std::uint64_t> value(const Directory& d, std::uint16_t tag) {
        const Entry* e = d.find(tag);
        if (!e || e->count != 1) return std::nullopt;
        auto v = values(*e);
        return v ? std::optional<std::uint64_t>((*v)[0]) : std::nullopt;
    }

private:
    std::uint16_t value16(const std::uint8_t* p) const {
        return little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
    }
    std::uint32_t value32(const std::uint8_t* p) const {
        return little_ ? std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24)
                       : std::uint32_t(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    }

    // Reads one directory (and its SubIFDs); answers the offset of the next one.
    std::uint64_t visit(std::uint64_t offset, int depth) {
        if (depth > 3 || directories_.size() >= 64 || !seen_.insert(offset).second) return 0;
        std::uint8_t count[2];
        if (offset >= fileSize_ || !stream_.readAt(offset, count, 2)) return 0;
        const std::uint16_t n = value16(count);
        if (n == 0 || n > 512) return 0;
        std::vector<std::uint8_t> table(std::size_t(n) * 12 + 4);
        const bool withNext = stream_.readAt(offset + 2, table.data(), table.size());
        if (!withNext && !stream_.readAt(offset + 2, table.data(), table.size() - 4)) return 0;
        Directory d;
        d.offset = offset;
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &table[std::size_t(i) * 12];
            Entry e{value16(p + 2), value32(p + 4), offset + 2 + std::uint64_t(i) * 12 + 8};
            static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
            const std::uint64_t size = e.type < sizeof kSizes ? kSizes[e.type] : 0;
            if (size * e.count > 4) e.at = value32(p + 8);
            d.entries.emplace_back(value16(p), e);
        }
        directories_.push_back(d);
        if (const Entry* sub = d.find(kSubIFDs))
            if (auto subs = values(*sub, 32))
                for (std::uint64_t s : *subs) visit(s, depth + 1);
        return withNext ? value32(&table[std::size_t(n) * 12]) : 0;
    }

    CountingStream& stream_;
    std::uint64_t fileSize_;
    bool little_ = true;
    std::uint16_t magic_ = 0;
    std::set<std::uint64_t> seen_;
    std::vector<Directory> directories_;
};

// The picture data of the directory the decoder reads: its strips or tiles.
struct Piece {
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> bytes;  // unknown when the directory gives no count
};

struct Declared {
    std::vector<Piece> pieces;
    bool tiled = false;
    // Of each tile, the samples within the image: an encoder may code an
    // edge tile at its full size or at the size of what it shows.
    std::vector<std::uint64_t> tileSamples;
};

// The directory whose picture data start where the decoder starts reading:
// its first strip or tile, the table of its tile offsets (from which the
// decoder reads them when there are several), or a Panasonic file's own raw
// offset.
std::optional<Declared> declaredFor(TiffReader& tiff, std::uint64_t dataOffset) {
    for (const Directory& d : tiff.directories()) {
        const Entry* offsets = d.find(kTileOffsets);
        const bool tiled = offsets != nullptr;
        if (!offsets) offsets = d.find(kStripOffsets);
        const Entry* counts = d.find(tiled ? kTileByteCounts : kStripByteCounts);
        std::optional<std::vector<std::uint64_t>> starts;
        if (offsets) starts = tiff.values(*offsets);
        bool matches = offsets && ((offsets->count > 1 && offsets->at == dataOffset) ||
                                   (starts && !starts->empty() && starts->front() == dataOffset));
        if (!matches && tiff.isPanasonic())
            if (const Entry* raw = d.find(kPanasonicRawOffset); raw && raw->type == 4 && raw->count == 1) {
                offsets = raw;
                starts = tiff.values(*raw);
                counts = d.find(kStripByteCounts);
                matches = starts && starts->front() == dataOffset;
            }
        if (!matches) continue;

        Declared declared;
        declared.tiled = tiled && offsets->count > 1;
        if (declared.tiled) {
            const std::uint64_t tileWidth = tiff.value(d, kTileWidth).value_or(0),
                                tileLength = tiff.value(d, kTileLength).value_or(0),
                                width = tiff.value(d, kImageWidth).value_or(0),
                                length = tiff.value(d, kImageLength).value_or(0),
                                samples = std::max<std::uint64_t>(tiff.value(d, kSamplesPerPixel).value_or(1), 1);
            if (tileWidth && tileLength && width && length) {
                const std::uint64_t across = (width + tileWidth - 1) / tileWidth;
                for (std::uint64_t i = 0; i < offsets->count; ++i) {
                    const std::uint64_t x = (i % across) * tileWidth, y = (i / across) * tileLength;
                    const std::uint64_t w = x < width ? std::min(tileWidth, width - x) : 0;
                    const std::uint64_t h = y < length ? std::min(tileLength, length - y) : 0;
                    declared.tileSamples.push_back(w * h * samples);
                }
            }
        }
        // A table of offsets or counts that is not in the file is data the file does not hold.
        if (!starts) {
            declared.pieces.push_back({offsets->at, std::uint64_t(offsets->count) * 4});
            return declared;
        }
        std::optional<std::vector<std::uint64_t>> sizes;
        if (counts) sizes = tiff.values(*counts);
        if (counts && (!sizes || sizes->size() != starts->size())) {
            declared.pieces.push_back({counts->at, std::uint64_t(counts->count) * 4});
            return declared;
        }
        for (std::size_t i = 0; i < starts->size(); ++i)
            declared.pieces.push_back({(*starts)[i], sizes ? std::optional<std::uint64_t>((*sizes)[i]) : std::nullopt});
        return declared;
    }
    return std::nullopt;
}

std::string described(std::uint64_t offset, std::optional<std::uint64_t> bytes, std::uint64_t fileSize) {
    char text[200];
    if (bytes)
        std::snprintf(text, sizeof text,
                      "%" PRIu64 " bytes at offset %" PRIu64 " lie past the end of the file (%" PRIu64 " bytes)",
                      *bytes, offset, fileSize);
    else
        std::snprintf(text, sizeof text,
                      "its data begin at offset %" PRIu64 ", past the end of the file (%" PRIu64 " bytes)", offset,
                      fileSize);
    return text;
}

bool pastTheEnd(std::uint64_t offset, std::optional<std::uint64_t> bytes, std::uint64_t fileSize) {
    if (offset > fileSize) return true;
    return bytes && *bytes > fileSize - offset;
}

}  // namespace

libraw_data_t* RawDataGuard::open(const std::string& path, const std::uint8_t* data, std::size_t size, int* result) {
    std::unique_ptr<GuardedRaw> raw;
    try {
        raw = std::make_unique<GuardedRaw>();
    } catch (const std::bad_alloc&) {
        if (result) *result = LIBRAW_UNSUFFICIENT_MEMORY;
        return nullptr;
    }
    const int opened = raw->open(path, data, size);
    if (result) *result = opened;
    if (opened != LIBRAW_SUCCESS) return nullptr;
    // libraw_close deletes the handle through the decoder's virtual destructor.
    return &raw.release()->imgdata;
}

std::optional<std::string> RawDataGuard::missingPictureData(libraw_data_t* handle) {
    GuardedRaw* raw = guarded(handle);
    if (!raw || !raw->stream()) return std::nullopt;
    const auto fileSize = std::uint64_t(std::max<INT64>(raw->stream()->size(), 0));
    const unpacker_data_t& u = raw->internal().unpacker_data;
    const std::string decoder = decoderName(*raw);
    const std::uint64_t dataOffset = std::uint64_t(std::max<INT64>(u.data_offset, 0));
    // The rows every decoder reads (some stop at the visible height).
    const std::uint64_t rows =
        handle->sizes.height ? std::min(handle->sizes.raw_height, handle->sizes.height) : handle->sizes.raw_height;
    const std::uint64_t pixels = std::uint64_t(handle->sizes.raw_width) * rows;

    // A CR3's picture track.
    if (decoder == "crxLoadRaw") {
        const int track = u.crx_track_selected;
        if (track >= 0 && track < LIBRAW_CRXTRACKS_MAXCOUNT) {
            const crx_data_header_t& h = u.crx_header[track];
            const std::uint64_t offset = std::uint64_t(std::max<INT64>(h.MediaOffset, 0));
            if (pastTheEnd(offset, h.MediaSize, fileSize))
                return "its picture track's " + described(offset, h.MediaSize, fileSize);
        }
        return std::nullopt;
    }

    // How little a stream can hold: a lossless Huffman code (lossless JPEG,
    // a Nikon's compressed NEF) takes at least one bit a sample, a Panasonic
    // block at least a byte a pixel. Lossy and other codes are not bounded.
    std::uint64_t bitsPerSample = 0;
    if (decoder == "lossless_jpeg_load_raw" || decoder == "nikon_load_raw" ||
        (decoder == "lossless_dng_load_raw" && u.tiff_compress == 7))
        bitsPerSample = 1;
    else if (decoder.rfind("panasonic", 0) == 0)
        bitsPerSample = 8;

    TiffReader tiff(*raw->stream(), fileSize);
    std::optional<Declared> declared;
    if (tiff.read()) declared = declaredFor(tiff, dataOffset);
    if (!declared) {
        // No directory of the file says more than where the data begin.
        if (dataOffset > fileSize) return described(dataOffset, std::nullopt, fileSize);
        if (bitsPerSample && (fileSize - dataOffset) * 8 < pixels * bitsPerSample)
            return "the file holds " + std::to_string(fileSize - dataOffset) +
                   " bytes from its picture data on, fewer than " + std::to_string((pixels * bitsPerSample + 7) / 8) +
                   " its " + std::to_string(pixels) + " pixels need at the least";
        return std::nullopt;
    }

    std::uint64_t total = 0;
    bool counted = true;
    for (std::size_t i = 0; i < declared->pieces.size(); ++i) {
        const Piece& p = declared->pieces[i];
        const std::string which = declared->pieces.size() == 1 ? "its picture data: "
                                  : declared->tiled            ? "tile " + std::to_string(i + 1) + ": "
                                                               : "strip " + std::to_string(i + 1) + ": ";
        if (pastTheEnd(p.offset, p.bytes, fileSize)) return which + described(p.offset, p.bytes, fileSize);
        if (!p.bytes) {
            counted = false;
            continue;
        }
        total += *p.bytes;
        const std::uint64_t samples = i < declared->tileSamples.size() ? declared->tileSamples[i] : 0;
        if (bitsPerSample && *p.bytes * 8 < samples * bitsPerSample)
            return which + std::to_string(*p.bytes) + " bytes, fewer than the " +
                   std::to_string((samples * bitsPerSample + 7) / 8) + " its " + std::to_string(samples) +
                   " samples need at the least";
    }
    if (bitsPerSample && !declared->tiled) {
        const std::uint64_t held = counted ? total : fileSize - std::min(dataOffset, fileSize);
        if (held * 8 < pixels * bitsPerSample)
            return "its picture data hold " + std::to_string(held) + " bytes, fewer than the " +
                   std::to_string((pixels * bitsPerSample + 7) / 8) + " its " + std::to_string(pixels) +
                   " pixels need at the least";
    }
    return std::nullopt;
}

std::uint64_t RawDataGuard::readAheadAllowed(libraw_data_t* handle) {
    GuardedRaw* raw = guarded(handle);
    // Panasonic's decoder reads its data in blocks of 16 KiB, the last of which
    // runs past the end of a file that ends with the picture data. The other
    // decoders read what their strips hold and, through their bit readers, at
    // most a few bytes beyond the last code (a Huffman code looks 16 bits
    // ahead, a 64-bit reader 8 bytes): 64 bytes cover that with room.
    if (raw && decoderName(*raw).rfind("panasonic", 0) == 0) return 0x4000;
    return 64;
}

RawDataGuard::Unpacked RawDataGuard::unpack(libraw_data_t* handle) {
    GuardedRaw* raw = guarded(handle);
    if (!raw) {
        VX_LOG_ERROR("Camera RAW decoding failed: the decoder handle was not opened for checked decoding");
        return Unpacked::Failed;
    }
    if (auto missing = missingPictureData(handle)) {
        VX_LOG_ERROR("The camera RAW file's picture data are cut short: %s", missing->c_str());
        return Unpacked::CutShort;
    }
    raw->beginDecoding();
    const int result = raw->unpack();
    const std::uint64_t past = raw->pastTheEnd();
    const unsigned errors = std::max(raw->dataErrors(), unsigned(std::max(raw->error_count(), 0)));
    if (errors)
        VX_LOG_DEBUG("The RAW decoder reports %u data error(s), the first: %s", errors, raw->firstError().c_str());
    if (past > readAheadAllowed(handle)) {
        VX_LOG_ERROR("The camera RAW file's picture data are cut short: the decoder read %" PRIu64
                     " bytes past the end of the file",
                     past);
        return Unpacked::CutShort;
    }
    if (errors) {
        VX_LOG_ERROR("The camera RAW file's picture data are cut short: the decoder met %u data error(s) in them",
                     errors);
        return Unpacked::CutShort;
    }
    if (LIBRAW_FATAL_ERROR(result)) {
        VX_LOG_ERROR("Camera RAW decoding failed in unpacking: %s", libraw_strerror(result));
        return Unpacked::Failed;
    }
    return Unpacked::Done;
}

}  // namespace vx
