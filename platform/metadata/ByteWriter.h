#pragma once
// The writing side of ByteReader: numbers of 1, 2, 4 and 8 bytes in a byte
// order, appended to a buffer or patched into it where they lie wholly
// inside it (a patch that would not is refused and changes nothing).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vx {

class ByteWriter {
public:
    ByteWriter(std::vector<std::uint8_t>& out, bool bigEndian) : out_(out), bigEndian_(bigEndian) {}

    bool bigEndian() const { return bigEndian_; }
    std::size_t size() const { return out_.size(); }

    void uint(std::uint64_t v, std::size_t bytes);
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { uint(v, 2); }
    void u32(std::uint32_t v) { uint(v, 4); }
    void u64(std::uint64_t v) { uint(v, 8); }
    void bytes(const std::uint8_t* data, std::size_t size);
    void text(std::string_view text) { bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
    // Zero bytes up to an even size (TIFF values start on a word boundary).
    void padToEven();

    // False, changing nothing, when [at, at + bytes) is not inside the buffer.
    bool patch(std::uint64_t at, std::uint64_t v, std::size_t bytes);
    bool patch16(std::uint64_t at, std::uint16_t v) { return patch(at, v, 2); }
    bool patch32(std::uint64_t at, std::uint32_t v) { return patch(at, v, 4); }

private:
    std::vector<std::uint8_t>& out_;
    bool bigEndian_;
};

}  // namespace vx
