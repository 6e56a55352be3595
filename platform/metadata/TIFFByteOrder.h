#pragma once
// A TIFF file's pixels in the other byte order, as the file's readers need
// them when the file's directories must be in that order (a TIFF result
// written in its EXIF block's order, whose encoder writes only one). The
// strips are read and written again by libtiff on memory: samples of 16 and
// 32 bits are turned as numbers (compressed strips decoded and encoded again
// with the same compression and predictor), bytes of 8-bit samples go as
// they are (their order is the same in both), so nothing is lost.

#include "platform/Value.h"

#include <string>

namespace vx {

class TIFFByteOrder {
public:
    // The first image of the file (strips, as an encoder writes it) as a
    // TIFF file of the order holding its pixel layout tags (sizes, samples,
    // photometric, compression, predictor, sample format, extra samples) and
    // its strips; the file's other tags are the caller's to carry. Empty,
    // with `why` said, when libtiff cannot read or write it (tiles among them).
    static Bytes pixelsIn(const Bytes& tiff, bool bigEndian, std::string* why = nullptr);
};

}  // namespace vx
