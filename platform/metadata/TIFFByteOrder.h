#pragma once
// A TIFF file's strips in the other byte order, as the file's readers need
// them when the file's directories must be in that order (a TIFF result
// written in its EXIF block's order, whose encoder writes only one). The
// strips are read and written again by libtiff, strip by strip, straight
// from the encoder's file into the result: samples of 16 and 32 bits are
// turned as numbers (compressed strips decoded and encoded again with the
// same compression and predictor), bytes of 8-bit samples go as they are
// (their order is the same in both), so nothing is lost and no other copy
// of the pixels is made.
//
// Strips the encoder wrote uncompressed for the result to pack
// (EncodedTIFF::packsAnew) are compressed on the way, in either order: the
// pixels are then compressed once, and decoded never.

#include "platform/Value.h"
#include "platform/metadata/EncodedTIFF.h"

#include <string>
#include <vector>

namespace vx {

class TIFFByteOrder {
public:
    // The strips of the file's first image (as an encoder writes it: strips,
    // not tiles) in the given order (the other, or the file's own where they
    // are packed anew), appended to `out`, each at an even
    // offset; where each lies in `out` goes into `placed`. The pixel layout
    // they keep is the file's (sizes, samples, photometric, compression,
    // predictor, sample format, extra samples), packed as the result is to be
    // (EncodedTIFF::packing). False, with `why` said and `out` as it was,
    // when libtiff cannot read or write them.
    static bool turnStrips(const EncodedTIFF& file, bool bigEndian, Bytes& out, std::vector<EncodedTIFF::Strip>& placed,
                           std::string* why = nullptr);
};

}  // namespace vx
