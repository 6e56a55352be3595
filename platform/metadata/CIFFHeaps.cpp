/*
 * Walks a CRW's heaps depth first and returns the first reason to refuse the file, or an empty
 * string. refusal() checks the header and hands the root heap to a Walker, which checks each
 * heap's table before its records. A record's value is then either walked as a heap of its own or
 * passed to valueRefusal.
 */
#include "platform/metadata/CIFFHeaps.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace vx {

namespace {

std::string hexTag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", tag);
    return text;
}

// What the library reads of a value beyond the bytes the record gives it;
// empty when it stays inside them.
std::string valueRefusal(std::uint16_t tag, const ByteReader& value) {
    // Drops the two location bits, so a value held in its record (0x5817) meets the same case as
    // one in the heap (0x1817).
    const std::uint16_t id = tag & 0x3FFF;
    const std::uint8_t* bytes = value.data();
    const std::size_t size = value.size();
    // An empty value has no NUL, so an empty text is refused too.
    const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
    switch (id) {
    case 0x0805:  // the comment, read to its NUL
    case 0x080B:  // the firmware version
    case 0x0810:  // the owner's name
    case 0x0815:  // the image type
        if (!nul) return "its text has no end";
        break;
    case 0x080A: {  // the make, then the model, each to its NUL
        const auto first = static_cast<const std::uint8_t*>(nul);
        // For "Canon", NUL, "EOS", NUL (10 bytes) the first NUL is at 5 and the second is sought
        // in the 4 bytes from 6. When the first NUL is the last byte, nothing is left to search
        // and the value is refused.
        if (!first || !std::memchr(first + 1, 0, size - std::size_t(first + 1 - bytes)))
            return "its make and model have no end";
        break;
    }
    case 0x1817:  // the serial number, read as four bytes
        if (size < 4) return "it holds fewer than the 4 bytes read of it";
        break;
    case 0x102A:  // shot information, camera settings, ... read as 16-bit numbers
    case 0x102D:
    case 0x1033:
    case 0x1038:
        if (size % 2) return "its 16-bit numbers are cut short";
        break;
    default: break;
    }
    return {};
}

class Walker {
public:
    // Why the heap cannot be read as the library reads it; empty when it can.
    std::string heap(const ByteReader& heap, std::size_t depth) {
        // The root is depth 0, so a heap at depth 8 is still read.
        if (depth > CIFFHeaps::kMaxDepth) return "its heaps nest deeper than " + std::to_string(CIFFHeaps::kMaxDepth);
        const std::uint64_t size = heap.size();
        // Six bytes are the count and the table's offset; with fewer, the unsigned subtractions
        // below would wrap.
        if (size < 6) return "a heap of " + std::to_string(size) + " bytes holds no record table";
        const std::uint64_t table = *heap.u32(size - 4);
        if (table > size - 6) return "a heap's record table lies outside it";
        const std::uint64_t count = *heap.u16(table);
        // The last four bytes are the table's offset, not record space. In a heap of 100 bytes, 3
        // records with the table at 64 end at 96 and pass; at 65 they end at 97 and are refused.
        // This check is what lets the record reads below be dereferenced unchecked.
        if (table + 2 + 10 * count > size - 4) return "a heap's records run past its end";
        // Counted across the whole walk and before the records are visited, so heaps sharing bytes
        // cannot multiply the work past the limit.
        records_ += count;
        if (records_ > CIFFHeaps::kMaxRecords)
            return "its heaps hold more than " + std::to_string(CIFFHeaps::kMaxRecords) + " records";
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = table + 2 + 10 * i;
            const std::uint16_t tag = *heap.u16(at);
            const std::uint16_t type = tag & 0x3800;
            const bool isHeap = type == 0x2800 || type == 0x3000;
            std::optional<ByteReader> value;
            switch (tag & 0xC000) {
            case 0x0000: {
                const std::uint64_t length = *heap.u32(at + 2), offset = *heap.u32(at + 6);
                value = heap.sub(offset, length);
                if (!value) return "record " + hexTag(tag) + " has its value outside its heap";
                // For a record at 66 to 76, a value of 6 bytes at 60 ends just before it and
                // passes; one of 7 is refused.
                if (offset < at + 10 && at < offset + length)
                    return "record " + hexTag(tag) + " has its value over its own record";
                break;
            }
            case 0x4000:
                if (isHeap) return "record " + hexTag(tag) + " holds a heap in its own ten bytes";
                value = heap.sub(at + 2, 8);
                break;
            default: return "record " + hexTag(tag) + " has its value in no place a CRW has";
            }
            if (isHeap) {
                // The value's span starts at the nested heap, so that heap's offsets count from
                // its own start.
                if (std::string why = this->heap(*value, depth + 1); !why.empty()) return why;
            } else if (std::string why = valueRefusal(tag, *value); !why.empty()) {
                return "record " + hexTag(tag) + ": " + why;
            }
        }
        return {};
    }

private:
    std::uint64_t records_ = 0;
};

}  // namespace

bool CIFFHeaps::isCRW(const ByteReader& file) {
    return (file.startsWith("II") || file.startsWith("MM")) && file.startsWith("HEAPCCDR", 6);
}

std::string CIFFHeaps::refusal(const ByteReader& file) {
    if (!isCRW(file)) return {};
    const ByteReader in = file.inOrder(file.startsWith("MM"));
    const std::uint64_t header = *in.u32(2);
    // 14 is the size of the fixed start: 2 bytes of order mark, 4 of length, 8 of signature. A
    // header as long as the file passes here, but its empty root heap is then refused.
    if (header < 14 || header > in.size())
        return "its header states " + std::to_string(header) + " bytes, outside the file";
    return Walker().heap(*in.from(header), 0);
}

}  // namespace vx
