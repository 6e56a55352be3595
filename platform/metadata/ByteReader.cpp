/*
 * Bounds-checks reads and sub-spans over bytes the span does not own, so the buffer must outlive
 * them. The wider number reads go through uint, which checks the range and applies the byte order.
 * Sub-spans inherit that order and point into the same bytes.
 */
#include "platform/metadata/ByteReader.h"

#include <cstring>

namespace vx {

std::optional<ByteReader> ByteReader::sub(std::uint64_t offset, std::uint64_t size) const {
    if (!contains(offset, size)) return std::nullopt;
    return ByteReader(data_ + offset, std::size_t(size), bigEndian_);
}

std::optional<ByteReader> ByteReader::from(std::uint64_t offset) const {
    if (offset > size_) return std::nullopt;
    return ByteReader(data_ + offset, size_ - std::size_t(offset), bigEndian_);
}

ByteReader ByteReader::clipped(std::uint64_t offset, std::uint64_t size) const {
    // Past the end the result has no address, so offsetIn cannot place it, unlike the empty span
    // from() gives at the end. With 10 bytes, offset 8 and size 5 give the last 2.
    if (offset >= size_) return ByteReader(nullptr, 0, bigEndian_);
    const std::uint64_t left = size_ - offset;
    return ByteReader(data_ + offset, std::size_t(size < left ? size : left), bigEndian_);
}

std::optional<std::uint64_t> ByteReader::uint(std::uint64_t at, std::size_t bytes) const {
    if ((bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) || !contains(at, bytes)) return std::nullopt;
    const std::uint8_t* p = data_ + at;
    std::uint64_t v = 0;
    // The most significant byte goes in first: bytes 12 34 (hex) read as 0x1234 big-endian and
    // 0x3412 little-endian.
    for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | p[bigEndian_ ? i : bytes - 1 - i];
    return v;
}

std::optional<std::uint8_t> ByteReader::u8(std::uint64_t at) const {
    if (!contains(at, 1)) return std::nullopt;
    return data_[at];
}

std::optional<std::uint16_t> ByteReader::u16(std::uint64_t at) const {
    if (auto v = uint(at, 2)) return std::uint16_t(*v);
    return std::nullopt;
}

std::optional<std::uint32_t> ByteReader::u32(std::uint64_t at) const {
    if (auto v = uint(at, 4)) return std::uint32_t(*v);
    return std::nullopt;
}

std::optional<std::uint64_t> ByteReader::u64(std::uint64_t at) const { return uint(at, 8); }

bool ByteReader::startsWith(std::string_view text, std::uint64_t at) const {
    return contains(at, text.size()) && (text.empty() || std::memcmp(data_ + at, text.data(), text.size()) == 0);
}

std::optional<std::uint64_t> ByteReader::offsetIn(const ByteReader& outer) const {
    // Compared as addresses: a span of another buffer is not inside.
    const auto begin = reinterpret_cast<std::uintptr_t>(outer.data_);
    const auto here = reinterpret_cast<std::uintptr_t>(data_);
    if (!data_ || !outer.data_ || here < begin || here - begin > outer.size_) return std::nullopt;
    // The check before keeps this subtraction from wrapping; an empty span at outer's very end
    // still counts as inside.
    if (size_ > outer.size_ - (here - begin)) return std::nullopt;
    return std::uint64_t(here - begin);
}

}  // namespace vx
