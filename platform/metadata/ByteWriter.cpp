/*
 * Appends and patches numbers by shifting out one byte at a time, so the result does not depend on
 * the machine's own byte order.
 */
#include "platform/metadata/ByteWriter.h"

namespace vx {

void ByteWriter::uint(std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out_.push_back(std::uint8_t(v >> (8 * (bigEndian_ ? bytes - 1 - i : i))));
}

void ByteWriter::bytes(const std::uint8_t* data, std::size_t size) {
    if (size) out_.insert(out_.end(), data, data + size);
}

void ByteWriter::padToEven() {
    // Evenness is counted from the buffer's start, so offsets must be counted from there too.
    if (out_.size() & 1) out_.push_back(0);
}

bool ByteWriter::patch(std::uint64_t at, std::uint64_t v, std::size_t bytes) {
    if (at > out_.size() || bytes > out_.size() - at) return false;
    for (std::size_t i = 0; i < bytes; ++i)
        out_[std::size_t(at) + i] = std::uint8_t(v >> (8 * (bigEndian_ ? bytes - 1 - i : i)));
    return true;
}

}  // namespace vx
