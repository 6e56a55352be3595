/*
 * Takes an encoded TIFF apart into the places of its strips and a small TIFF holding just its
 * remaining tags. Both read() forms only set the source, memory or a descriptor; parsed() does the
 * work and reaches the file through readBytes alone. It reads the first directory, sets the strip
 * and pointer tags aside, settles the packing, then writes the kept tags anew with fresh offsets.
 * A stated size is checked before memory is taken for it, and any failed check ends the parse with
 * an error.
 */
#include "platform/metadata/EncodedTIFF.h"

#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/TIFFDirectories.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// An encoder's first directory and its values stay far below this; a file
// that says more is not one it wrote.
constexpr std::uint64_t kMaxTagBytes = 64u << 20;
constexpr std::uint64_t kMaxStrips = 1u << 20;

Error unreadable(const std::string& why) {
    return Error(kVXErrorDomain, kErrorCorruptData, "The encoded TIFF file cannot be read: " + why + ".");
}

struct Tag {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    Bytes value;  // in the file's order
};

// These values are offsets into the file being read and would point at unrelated bytes in the
// rebuilt one, so parsed() drops them.
bool isPointer(std::uint16_t tag) {
    return tag == TIFFDirectories::kExifTag || tag == TIFFDirectories::kGPSTag || tag == TIFFDirectories::kInteropTag ||
           tag == TIFFDirectories::kSubIFDsTag;
}

}  // namespace

Result<EncodedTIFF> EncodedTIFF::read(const Bytes& file, std::optional<Packing> packing) {
    EncodedTIFF f;
    // Only the address is kept, so the caller's bytes must outlive any later readBytes.
    f.bytes_ = &file;
    f.size_ = file.size();
    return parsed(std::move(f), packing);
}

Result<EncodedTIFF> EncodedTIFF::read(int fd, std::optional<Packing> packing) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return unreadable("it holds no data");
    EncodedTIFF f;
    f.fd_ = fd;
    f.size_ = std::uint64_t(st.st_size);
    return parsed(std::move(f), packing);
}

std::uint64_t EncodedTIFF::pixelBytes() const {
    std::uint64_t n = 0;
    for (const Strip& s : strips_) n += s.size;
    return n;
}

bool EncodedTIFF::readBytes(std::uint64_t offset, std::uint64_t size, std::uint8_t* to) const {
    if (offset > size_ || size > size_ - offset) return false;
    if (bytes_) {
        std::copy_n(bytes_->data() + offset, size, to);
        return true;
    }
    std::uint64_t done = 0;
    while (done < size) {
        // pread takes its own offset, so the descriptor's position is neither used nor moved. It
        // may return fewer bytes than asked, hence the loop.
        const ssize_t n = ::pread(fd_, to + done, std::size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ends sooner than its size said; part of `to` may already be written
        // when this fails.
        if (n <= 0) return false;
        done += std::uint64_t(n);
    }
    return true;
}

Result<EncodedTIFF> EncodedTIFF::parsed(EncodedTIFF f, std::optional<Packing> packing) {
    Bytes head(8);
    if (!f.readBytes(0, 8, head.data())) return unreadable("it is too short");
    const auto header = TIFFDirectories::header(ByteReader(head));
    // A first directory below 8 would overlap the header itself.
    if (!header || header->bigTIFF || header->magic != 42 || header->firstIFD < 8)
        return unreadable("it has no TIFF header");
    const bool big = f.bigEndian_ = header->bigEndian;
    Bytes countBytes(2);
    if (!f.readBytes(header->firstIFD, 2, countBytes.data())) return unreadable("its directory lies outside it");
    const std::uint16_t count = *ByteReader(countBytes, big).u16(0);
    Bytes entries(std::size_t(count) * 12);
    if (count == 0 || !f.readBytes(header->firstIFD + 2, entries.size(), entries.data()))
        return unreadable("its directory lies outside it");
    const ByteReader in(entries, big);
    std::vector<Tag> tags;
    std::vector<std::uint64_t> offsets, counts;
    std::uint64_t valueBytes = 0;
    for (std::uint16_t k = 0; k < count; ++k) {
        const std::uint64_t at = std::uint64_t(k) * 12;
        Tag t{*in.u16(at), *in.u16(at + 2), *in.u32(at + 4), {}};
        const std::uint64_t unit = TIFFDirectories::typeSize(t.type);
        if (unit == 0) continue;  // a type TIFF has none for: nothing a reader can take
        const std::uint64_t size = unit * t.count;
        // Summed and checked before the resize: a 2-byte type with a count of 0xFFFFFFFF states
        // about 8 GiB and is refused without being allocated.
        valueBytes += size;
        if (valueBytes > kMaxTagBytes) return unreadable("its directory is too large");
        t.value.resize(std::size_t(size));
        // A value of up to 4 bytes sits in the entry itself, from its first byte in either byte
        // order; a longer one leaves its offset there.
        if (size <= 4)
            std::copy_n(entries.begin() + std::ptrdiff_t(at + 8), size, t.value.begin());
        else if (!f.readBytes(*in.u32(at + 8), size, t.value.data()))
            return unreadable("a value of its directory lies outside it");
        auto numbers = [&](std::vector<std::uint64_t>& out) {
            const ByteReader v(t.value, big);
            for (std::uint32_t i = 0; i < t.count; ++i) {
                std::optional<std::uint64_t> n;
                if (t.type == 3) n = v.u16(std::uint64_t(i) * 2);
                if (t.type == 4) n = v.u32(std::uint64_t(i) * 4);
                // Types other than 3 (16-bit) and 4 (32-bit) leave n unset, which makes the strips
                // unreadable.
                if (!n) return false;
                out.push_back(*n);
            }
            return true;
        };
        if (t.tag == 0x0111 || t.tag == 0x0117) {
            // A non-empty list marks the tag as seen. That holds because a count of 0 is refused
            // below, so an accepted tag leaves at least one number.
            if (!offsets.empty() && t.tag == 0x0111) return unreadable("it states its strips twice");
            if (!counts.empty() && t.tag == 0x0117) return unreadable("it states its strips twice");
            if (t.count == 0 || t.count > kMaxStrips || !numbers(t.tag == 0x0111 ? offsets : counts))
                return unreadable("its strips cannot be read");
            // Strip tags stay out of the kept tags, since they describe places in this file;
            // strips_ carries them instead.
            continue;
        }
        if (isPointer(t.tag)) continue;
        tags.push_back(std::move(t));
    }
    if (offsets.empty() || offsets.size() != counts.size()) return unreadable("its strips cannot be found");
    for (std::size_t s = 0; s < offsets.size(); ++s) {
        if (offsets[s] > f.size_ || counts[s] > f.size_ - offsets[s]) return unreadable("a strip lies outside it");
        f.strips_.push_back({offsets[s], counts[s]});
    }

    // How the strips are packed, and how the result's are to be: the tags say the result's.
    auto shortOf = [&](std::uint16_t tag, std::uint16_t absent) {
        for (const Tag& t : tags)
            if (t.tag == tag && t.type == 3 && t.count == 1) return *ByteReader(t.value, big).u16(0);
        return absent;
    };
    // 1 is what TIFF assumes for either tag when it is absent: no compression, no predictor.
    f.stored_ = {shortOf(0x0103, 1), shortOf(0x013D, 1)};
    f.packing_ = f.stored_;
    // The caller's packing counts only for strips stored uncompressed. With compression 1 stored
    // and 8 with predictor 2 asked for, both old tags give way to new ones; with 5 stored, the
    // request is ignored and the tags stay.
    if (packing && f.stored_.compression == 1 && packing->compression != 1) {
        f.packing_ = *packing;
        std::erase_if(tags, [](const Tag& t) { return t.tag == 0x0103 || t.tag == 0x013D; });
        auto shortTag = [&](std::uint16_t tag, std::uint16_t value) {
            Tag t{tag, 3, 1, {}};
            ByteWriter(t.value, big).u16(value);
            tags.push_back(std::move(t));
        };
        shortTag(0x0103, packing->compression);
        if (packing->predictor != 1) shortTag(0x013D, packing->predictor);
    }

    // The tags as a TIFF file of their own: the header, the directory, its values.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
    Bytes& out = f.tags_;
    out = big ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    ByteWriter w(out, big);
    // The count fits 16 bits: two strip tags were taken out of at most 65535, and at most two were
    // added.
    w.u16(std::uint16_t(tags.size()));
    const std::uint64_t first = out.size();
    // Reserves zeroed entries to be patched below, so a value shorter than 4 bytes is already
    // padded.
    out.resize(out.size() + 12 * tags.size());
    // A next-directory offset of 0 ends the chain.
    w.u32(0);
    for (std::size_t k = 0; k < tags.size(); ++k) {
        const Tag& t = tags[k];
        const std::uint64_t e = first + 12 * k;
        w.patch16(e, t.tag);
        w.patch16(e + 2, t.type);
        w.patch32(e + 4, t.count);
        if (t.value.size() <= 4) {
            std::copy(t.value.begin(), t.value.end(), out.begin() + std::ptrdiff_t(e + 8));
        } else {
            w.padToEven();
            // The offset is taken after the padding and before the value is appended. With 10 tags
            // the first long value lands at 8 + 2 + 120 + 4 = 134.
            w.patch32(e + 8, std::uint32_t(out.size()));
            w.bytes(t.value.data(), t.value.size());
        }
    }
    return f;
}

}  // namespace vx
