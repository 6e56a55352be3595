#pragma once
// A TIFF file its encoder has just written, read by ranges and never whole:
// in memory, or in a file (the encoder's memfd) read with pread. Its first
// directory is read once into a small TIFF file of the encoder's byte order
// that holds every entry of that directory but its strips and its pointers
// to other directories: the tagging library writes the metadata into that
// file, and the result is then assembled from it, the source's EXIF block
// and the strips read from here where they lie, so that no whole copy of the
// pixels is made on the way (ExifBlock::carriedIntoTIFF).

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstdint>
#include <vector>

namespace vx {

class EncodedTIFF {
public:
    struct Strip {
        std::uint64_t offset = 0, size = 0;
    };

    // The file in memory (which must outlive the answer), or an open file
    // (not owned; it must stay open and unchanged while the answer is used).
    // An error when the bytes are no classic TIFF whose first directory and
    // strips can be read.
    static Result<EncodedTIFF> read(const Bytes& file);
    static Result<EncodedTIFF> read(int fd);

    bool bigEndian() const { return bigEndian_; }
    std::uint64_t size() const { return size_; }
    // The first directory without the strips and pointers, as a TIFF file.
    const Bytes& tags() const { return tags_; }
    // The strips, in order, where they lie in the file.
    const std::vector<Strip>& strips() const { return strips_; }
    std::uint64_t pixelBytes() const;
    // [offset, offset + size) of the file into `to`; false when the range
    // is not inside the file or cannot be read.
    bool readBytes(std::uint64_t offset, std::uint64_t size, std::uint8_t* to) const;

private:
    static Result<EncodedTIFF> parsed(EncodedTIFF file);

    const Bytes* bytes_ = nullptr;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool bigEndian_ = false;
    Bytes tags_;
    std::vector<Strip> strips_;
};

}  // namespace vx
