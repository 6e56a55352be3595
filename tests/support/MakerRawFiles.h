#pragma once
// Small files laid out as three makers' own camera RAW formats are, as the
// RAW decoder identifies them: a Panasonic RW2, a Nikon NEF and a Canon CR3.
// The RW2's picture is coded as the maker's decoder reads it, so a sound one
// decodes to its mosaic; the NEF and CR3 carry no coded picture (their codes
// are not written here) and serve the failure paths: a decoder that finds
// their picture data missing or cut short.

#include "support/DngWriter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::test {

struct Rw2Layout {
    bool byteCount = true;                       // the directory gives the data's byte count
    std::optional<std::uint32_t> declaredBytes;  // a byte count other than the data's own
};

// "IIU" header, Make "Panasonic", the maker's raw directory (sensor size and
// borders, 12 bits, colour pattern, black levels, white balance, ISO, raw
// format 4, the raw data's offset) and the mosaic of `image` (makeMosaic with
// `spec`'s levels, pattern and noise) coded in groups of 14 pixels of 128 bits,
// in blocks of 16 KiB (the last one padded). The width must be a multiple of
// 14 and a site may differ by at most 127 counts from the one two columns to
// its left (the code sends differences); otherwise it throws.
std::vector<std::uint8_t> rw2Bytes(const LinearImage& image, const DngSpec& spec, const Rw2Layout& layout = {});

// "II*" TIFF, Make "NIKON CORPORATION", the raw image in a SubIFD (12 bits,
// compression 34713, one strip of `strip`'s bytes, declaring `declaredBytes`
// when given), an EXIF directory with the maker's note the decoder needs
// (tag 0x96: its version, predictors and an identity curve). The strip lies
// before the raw image's directory and the maker's note.
std::vector<std::uint8_t> nefBytes(int width, int height, const std::vector<std::uint8_t>& strip,
                                   std::optional<std::uint32_t> declaredBytes = std::nullopt);

// ISO base media: ftyp "crx ", a moov whose video track holds a "CRAW"
// sample description with its CMP1 header (width × height, 14 bits, four
// planes, one tile) and declares one sample of `mediaSize` bytes at the start
// of the mdat, which holds `mdatBytes` bytes.
std::vector<std::uint8_t> cr3Bytes(int width, int height, std::uint32_t mediaSize, std::size_t mdatBytes);

}  // namespace vx::test
