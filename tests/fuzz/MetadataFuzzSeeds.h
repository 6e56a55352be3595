#pragma once
// The seed corpus of the metadata fuzz target: camera metadata blocks in each
// container the metadata road reads (JPEG APP1 EXIF in both byte orders with
// IFD0, EXIF, GPS and interoperability directories and maker's notes, XMP,
// ICC and APP13; PNG with eXIf, iTXt, zTXt and iCCP; WebP with EXIF, XMP and
// ICCP; classic TIFF and BigTIFF with SubIFDs and tag 700; a PSD file's
// image resources), and the small encoded images the block writer writes
// onto. Every seed is built here, byte by byte, and says where its numbers
// are (lengths, counts, types, offsets), so that the mutator can give them
// edge values without parsing what it is about to damage.

#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using vx::Bytes;

// A number the file states.
struct Field {
    enum class Kind {
        Length,  // a segment's, chunk's or resource's length
        Count,   // a directory's entry count or an entry's value count
        Offset,  // where something is, counted from `base`
        Type,    // a TIFF entry's type
        Tag,     // a TIFF entry's tag or a resource's ID
    };
    std::size_t at = 0;
    std::uint8_t width = 4;  // bytes: 1, 2, 3, 4 or 8
    bool bigEndian = false;
    Kind kind = Kind::Length;
    std::size_t base = 0;  // what an offset counts from
};

// Bytes of metadata: what random bytes go into.
struct Span {
    std::size_t at = 0, size = 0;
};

struct Seed {
    std::string name;
    Bytes bytes;
    std::vector<Field> fields;
    std::vector<Span> blocks;
    // Where directories start, for offsets that make a loop (from `base` as
    // the fields that point to them count).
    std::vector<std::pair<std::size_t, std::uint64_t>> anchors;  // base, offset
    // Why exiftool's reading of the seed is no oracle of its results (a
    // block the road does not read, or reads where exiftool does not);
    // empty: its results are held against exiftool's reading of it.
    std::string exiftoolDiffers;
};

// Every seed, in a fixed order.
std::vector<Seed> metadataSeeds();

// The images the block writer writes onto, as the program's encoders make
// them (the pixels and nothing else).
struct EncodedImage {
    std::string format;  // "jpeg", "png", "webp", "tiff"
    Bytes bytes;
    std::size_t width = 0, height = 0;
};
std::vector<EncodedImage> encodedImages();

// The file with its PNG chunks' CRCs made right where the chunks lie whole.
void fixPNGChecksums(Bytes& png);

}  // namespace fuzz
