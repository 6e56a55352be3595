#pragma once
// The one way the metadata road looks at a file's bytes: a span with checked
// sub-spans and reads of 1, 2, 4 and 8 bytes in a byte order. Every offset
// and length a file states goes through here, whatever its size: a read or a
// sub-span that does not lie wholly inside the span gives nothing, never
// bytes before or after it, so no walker does bounds arithmetic of its own.
//
// Positions are 64-bit, as BigTIFF states them; a sum that would wrap is
// outside the span like any other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vx {

class ByteReader {
public:
    ByteReader() = default;
    // An empty span keeps its place, so that where it lies in the bytes
    // around it can still be told.
    ByteReader(const std::uint8_t* data, std::size_t size, bool bigEndian = false)
        : data_(data), size_(data ? size : 0), bigEndian_(bigEndian) {}
    explicit ByteReader(const std::vector<std::uint8_t>& bytes, bool bigEndian = false)
        : ByteReader(bytes.data(), bytes.size(), bigEndian) {}
    explicit ByteReader(std::string_view text, bool bigEndian = false)
        : ByteReader(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), bigEndian) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool bigEndian() const { return bigEndian_; }
    // The same bytes read in the other order, or in this one.
    ByteReader inOrder(bool bigEndian) const { return ByteReader(data_, size_, bigEndian); }

    // Whether [offset, offset + size) lies inside the span.
    bool contains(std::uint64_t offset, std::uint64_t size) const {
        return offset <= size_ && size <= size_ - offset;
    }
    // The bytes [offset, offset + size), in the same order; none when they
    // do not lie inside.
    std::optional<ByteReader> sub(std::uint64_t offset, std::uint64_t size) const;
    // From `offset` to the end (empty at the end itself).
    std::optional<ByteReader> from(std::uint64_t offset) const;
    // As much of [offset, offset + size) as lies inside: empty when offset is past the end.
    ByteReader clipped(std::uint64_t offset, std::uint64_t size) const;

    std::optional<std::uint8_t> u8(std::uint64_t at) const;
    std::optional<std::uint16_t> u16(std::uint64_t at) const;
    std::optional<std::uint32_t> u32(std::uint64_t at) const;
    std::optional<std::uint64_t> u64(std::uint64_t at) const;
    // An unsigned number of 1, 2, 4 or 8 bytes.
    std::optional<std::uint64_t> uint(std::uint64_t at, std::size_t bytes) const;

    // Whether the bytes at `at` are `text`.
    bool startsWith(std::string_view text, std::uint64_t at = 0) const;
    // The bytes as text (no copy).
    std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }
    std::vector<std::uint8_t> copy() const { return {data_, data_ + size_}; }
    // Where this span starts inside `outer`, when it lies there.
    std::optional<std::uint64_t> offsetIn(const ByteReader& outer) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool bigEndian_ = false;
};

}  // namespace vx
