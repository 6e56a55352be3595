#pragma once
// An IPTC record as the file holds it (IIM): data sets one after another,
// each a 0x1C byte, its record and data set numbers, a length of two bytes
// (or, with the top bit set, a count of up to four bytes of length), then
// its value. Walked through the checked byte reader, for the reader and the
// writer alike.

#include "platform/metadata/ByteReader.h"

#include <cstdint>
#include <vector>

namespace vx {

class IIMRecord {
public:
    struct DataSet {
        std::uint8_t record = 0, number = 0;
        ByteReader whole;  // header and value, as the file holds them
        ByteReader value;
    };
    struct Walk {
        // Up to the first data set that is not one or does not lie inside,
        // or to the padding (zero bytes) behind the last.
        std::vector<DataSet> dataSets;
        bool damaged = false;  // a data set that cannot be read ended the walk
    };
    static Walk walk(const ByteReader& record);
};

}  // namespace vx
