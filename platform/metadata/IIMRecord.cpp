/*
 * Steps through the record one data set at a time, adding each only once it is known to lie
 * inside, and stops at a zero byte or the first damage; the sets found before that stay in the
 * result.
 */
#include "platform/metadata/IIMRecord.h"

namespace vx {

IIMRecord::Walk IIMRecord::walk(const ByteReader& record) {
    Walk walk;
    const ByteReader r = record.inOrder(true);
    std::uint64_t at = 0;
    while (at < r.size()) {
        const auto tag = r.u8(at);
        if (*tag == 0) break;  // padding behind the last data set
        const auto recordNumber = r.u8(at + 1), number = r.u8(at + 2);
        const auto length = r.u16(at + 3);
        // A length that could be read means the two bytes before it could be too.
        if (*tag != 0x1C || !length) return walk.damaged = true, walk;
        std::uint64_t header = 5, size = *length;
        if (size & 0x8000) {
            // An extended data set: the count of bytes that state its length.
            const std::uint64_t digits = size & 0x7FFF;
            // A length of 0x8002 says that two bytes of length follow, which makes the header 7
            // bytes.
            if (digits < 1 || digits > 4 || !r.contains(at + 5, digits)) return walk.damaged = true, walk;
            size = 0;
            for (std::uint64_t i = 0; i < digits; ++i) size = size << 8 | *r.u8(at + 5 + i);
            header += digits;
        }
        const auto whole = r.sub(at, header + size);
        if (!whole) return walk.damaged = true, walk;
        walk.dataSets.push_back({*recordNumber, *number, whole->inOrder(record.bigEndian()), *whole->from(header)});
        at += header + size;
    }
    return walk;
}

}  // namespace vx
