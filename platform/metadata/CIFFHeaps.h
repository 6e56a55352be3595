#pragma once
// The screen of a Canon CRW's metadata before the metadata library reads it.
// A CRW is a CIFF file: "II" or "MM", the header's length, "HEAPCCDR", then
// the root heap up to the end of the file. A heap ends with the offset of its
// record table (a count, then records of ten bytes: tag, size, offset, or a
// tag and eight bytes of value); a record whose tag says "heap" holds another
// heap, its offset counted from the start of the heap that holds it.
//
// The library walks every heap and reads the values it knows with no more
// care than the file gives it: a record's value outside its heap, a table
// past its heap's end, heaps nested without end, a string without its end.
// The screen walks the file as the library does and refuses, before the
// library sees it, a file where it would read outside the bytes or without
// end: a header length outside the file; a heap too small for its table's
// offset, a table or its records outside their heap; a record of neither
// location (value in the heap, or eight bytes in the record), a heap held in
// a record, a value outside its heap or over its own record; heaps nested
// deeper than kMaxDepth or more than kMaxRecords records in all (heaps that
// share their bytes are walked once for each record that names them); and
// among the values the library reads: a text without its closing NUL (the
// comment, the make and model, each of them), a value shorter than the size
// the library reads of it (the serial number's four bytes), an array of
// 16-bit numbers of an odd length.

#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <string>

namespace vx {

class CIFFHeaps {
public:
    static constexpr std::size_t kMaxDepth = 8;  // a camera writes three
    static constexpr std::size_t kMaxRecords = 8192;

    // Whether the bytes start as the library takes a CRW to: "II" or "MM",
    // then "HEAPCCDR" at byte 6.
    static bool isCRW(const ByteReader& file);
    // Why the library must not read the file; empty when it may.
    static std::string refusal(const ByteReader& file);
};

}  // namespace vx
