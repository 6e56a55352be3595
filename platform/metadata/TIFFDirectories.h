#pragma once
// The one walker of TIFF directories: a TIFF or camera RAW file, an EXIF
// block (a TIFF header, then directories), a maker's note laid out as a
// directory. Classic TIFF and BigTIFF, either byte order, and the camera
// variants of the header ("IIRO" and "IIRS", "IIU").
//
// From the header it walks the chain of directories (the image and its
// thumbnails), their sub-directories (SubIFDs) and the EXIF, GPS and
// interoperability directories, each directory once: a loop, a pointer
// outside the bytes or a damaged count ends that branch only. The walk is
// bounded whatever the file says: at most kMaxDirectories directories and
// kMaxEntries entries in all, and no more pointers waiting than that.
// A directory whose entries run past the end keeps those that lie inside.
// An EXIF, GPS or interoperability pointer is followed whatever integral
// type its writer gave it (SHORT too); SubIFDs only as LONG or IFD.

#include "platform/metadata/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vx {

class TIFFDirectories {
public:
    static constexpr std::size_t kMaxDirectories = 512;
    static constexpr std::size_t kMaxEntries = 65536;

    // Tags that point to directories.
    static constexpr std::uint16_t kSubIFDsTag = 0x014A, kExifTag = 0x8769, kGPSTag = 0x8825, kInteropTag = 0xA005;
    static constexpr std::uint16_t kMakerNoteTag = 0x927C, kXMPTag = 0x02BC, kIPTCTag = 0x83BB, kICCTag = 0x8773;
    static constexpr std::uint16_t kPhotoshopTag = 0x8649;

    // The bytes one value of a TIFF type takes (BYTE 1 ... DOUBLE 12, IFD 13,
    // BigTIFF's LONG8 16, SLONG8 17, IFD8 18); 0 for a type TIFF has none for.
    static std::size_t typeSize(std::uint16_t type);
    // A value's bytes of the type turned into the other byte order, unit by
    // unit (a RATIONAL's two numbers each on their own); bytes are left.
    static void swapValue(std::uint8_t* value, std::uint64_t size, std::uint16_t type);

    struct Header {
        bool bigEndian = false;
        bool bigTIFF = false;
        std::uint16_t magic = 42;
        std::uint64_t firstIFD = 0;
        // Where the first directory's offset is written.
        std::uint64_t firstIFDAt = 4;
    };
    // The header at the start of the bytes; none when they start otherwise.
    static std::optional<Header> header(const ByteReader& bytes);

    struct Entry {
        std::uint16_t tag = 0, type = 0;
        std::uint64_t count = 0;
        std::uint64_t at = 0;  // where the entry starts
        // Where its value is: inside the entry when it fits there (4 bytes,
        // 8 in BigTIFF), else where the entry's offset points.
        std::uint64_t valueAt = 0;
        // typeSize(type) * count; 0 for an unknown type or a count so large
        // that it cannot be a value of these bytes.
        std::uint64_t valueSize = 0;
        bool inlineValue = false;
        // Where the offset field is (the last 4 or 8 bytes of the entry).
        std::uint64_t offsetFieldAt = 0;
        // The value's bytes, when they lie whole inside `bytes`.
        std::optional<ByteReader> value(const ByteReader& bytes) const;
        // The value as an unsigned number (its first, or `index`th, item of a
        // BYTE/SHORT/LONG/LONG8/IFD/IFD8 type).
        std::optional<std::uint64_t> number(const ByteReader& bytes, std::uint64_t index = 0) const;
    };

    enum class Kind { Chain, SubIFD, Exif, GPS, Interop, Other };
    struct Directory {
        Kind kind = Kind::Chain;
        std::size_t index = 0;  // its place in the chain, for Kind::Chain
        std::uint64_t at = 0;   // where its entry count is
        std::vector<Entry> entries;
        bool truncated = false;  // entries ran past the end
        std::uint64_t nextAt = 0;  // where the next directory's offset is written (0: not inside)
        std::uint64_t next = 0;
        // The bytes the directory itself takes: count, entries, next offset.
        std::uint64_t size = 0;
        const Entry* find(std::uint16_t tag) const;
    };

    struct Options {
        bool followChain = true;
        bool followSubIFDs = true;
        bool followExif = true;  // the EXIF, GPS and interoperability directories
    };

    // Every directory reachable from the header, the first (IFD0) first;
    // empty when the bytes have no TIFF header.
    static std::vector<Directory> walk(const ByteReader& bytes, const Options& options);
    static std::vector<Directory> walk(const ByteReader& bytes) { return walk(bytes, Options()); }
    // One directory at `at`, read in the byte order of `bytes` (a maker's
    // note's, an EXIF directory found elsewhere); none when its count does
    // not lie inside.
    static std::optional<Directory> directoryAt(const ByteReader& bytes, std::uint64_t at, bool bigTIFF,
                                                Kind kind = Kind::Other);
};

}  // namespace vx
