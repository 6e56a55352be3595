#pragma once
// The camera RAW files of the tests of RAW files whose picture data are
// missing or cut short: one of each shape met in users' files, and sound
// ones of the same layouts beside them, all small (about 100 × 80 pixels).

#include "support/DngWriter.h"

#include <string>
#include <vector>

namespace vx::test {

struct RawFixture {
    std::string name;     // a file name, with the format's extension
    std::string decoder;  // the RAW decoder's routine for it (libraw_unpack_function_name)
    std::vector<std::uint8_t> bytes;
};

// A smooth scene and the sensor (low noise) whose mosaic every layout here carries.
LinearImage rawFixtureScene();
DngSpec rawFixtureSpec();

// A DNG of lossless-JPEG tiles ("tiles.dng") and a Panasonic RW2 ("sound.rw2").
std::vector<RawFixture> soundRawFiles();

// The shapes met: a DNG whose tiles hold 22 bytes each, one whose tiles lie
// past the end of the file, one cut inside its tile data; an RW2 declaring
// 20 MB of data in 12 KB and one cut inside its data; a NEF of 18 bytes of
// compressed data; a CR3 whose picture track lies past the end. Each is
// refused before anything is decoded.
std::vector<RawFixture> cutShortRawFiles();

// Files whose directories are sound but whose decoding is not: a DNG whose
// last tile, as long as its directory says, ends where the file ends in the
// middle of its stream (the decoder reads past the end), and a NEF whose
// strip holds no Nikon code (the decoder meets data errors).
std::vector<RawFixture> badlyDecodingRawFiles();

}  // namespace vx::test
