#pragma once
// A TIFF file its encoder has just written, read by ranges and never whole:
// in memory, or in a file (the encoder's memfd) read with pread. Its first
// directory is read once into a small TIFF file of the encoder's byte order
// that holds every entry of that directory but its strips and its pointers
// to other directories: the tagging library writes the metadata into that
// file, and the result is then assembled from it, the source's EXIF block
// and the strips read from here where they lie, so that no whole copy of the
// pixels is made on the way (ExifBlock::carriedIntoTIFF).
//
// An encoder may write the strips uncompressed when the result's must be
// written anew anyway (a result in the other byte order, whose 16- and
// 32-bit samples are turned): the packing it is read with is then the
// result's, which its tags say and its strips get as they go into the
// result, so that the pixels are compressed once (TIFFByteOrder).

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vx {

class EncodedTIFF {
public:
    struct Strip {
        std::uint64_t offset = 0, size = 0;
    };
    // A compression and predictor as TIFF codes them.
    struct Packing {
        std::uint16_t compression = 1, predictor = 1;
        bool operator==(const Packing&) const = default;
    };

    // The file in memory (which must outlive the answer), or an open file
    // (not owned; it must stay open and unchanged while the answer is used).
    // An error when the bytes are no classic TIFF whose first directory and
    // strips can be read. With `packing`, the result's strips are packed so
    // where the encoder wrote them uncompressed (else it goes unused).
    static Result<EncodedTIFF> read(const Bytes& file, std::optional<Packing> packing = std::nullopt);
    static Result<EncodedTIFF> read(int fd, std::optional<Packing> packing = std::nullopt);

    bool bigEndian() const { return bigEndian_; }
    std::uint64_t size() const { return size_; }
    // The first directory without the strips and pointers, as a TIFF file;
    // its compression and predictor are the result's.
    const Bytes& tags() const { return tags_; }
    // How the strips are packed in the result.
    const Packing& packing() const { return packing_; }
    // Whether the strips must be compressed on their way into the result.
    bool packsAnew() const { return !(stored_ == packing_); }
    // The strips, in order, where they lie in the file.
    const std::vector<Strip>& strips() const { return strips_; }
    std::uint64_t pixelBytes() const;
    // [offset, offset + size) of the file into `to`; false when the range
    // is not inside the file or cannot be read.
    bool readBytes(std::uint64_t offset, std::uint64_t size, std::uint8_t* to) const;

private:
    static Result<EncodedTIFF> parsed(EncodedTIFF file, std::optional<Packing> packing);

    const Bytes* bytes_ = nullptr;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool bigEndian_ = false;
    Packing stored_, packing_;
    Bytes tags_;
    std::vector<Strip> strips_;
};

}  // namespace vx
