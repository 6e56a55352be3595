#pragma once
// Canon CR3 files for the metadata tests, laid out as Canon's cameras write
// them (an ISO base media file): "ftyp" naming the brand "crx ", "moov"
// holding Canon's box (uuid 85c0b687-820f-11e0-8111-f4ce462b6a48) with the
// compressor's version (CNCV) and the camera's blocks, CMT1 (IFD0), CMT2
// (the EXIF directory), CMT3 (the Canon maker's note) and CMT4 (GPS), each a
// TIFF structure of its own (a header, one directory, its values, offsets
// counted from its own header); then the XMP box (uuid
// be7acfcb-97a9-42e8-9c71-999491e3afac) and an "mdat" of no picture.
//
// The camera blocks are a real camera's: a JPEG's EXIF block split into the
// four structures as a CR3 lays them out.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct Cr3Blocks {
    // TIFF structures; an empty one has no box.
    std::string ifd0, exif, makerNote, gps;
    // The packet of the XMP box; empty: no XMP box.
    std::string xmp;
};

// An entry of a TIFF structure: its value as bytes in the structure's order.
struct Cr3Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    std::string value;
};
// A TIFF structure of one directory, its values behind it.
std::string cr3Structure(const std::vector<Cr3Entry>& entries, bool bigEndian = false);

// The four structures of an EXIF block (a TIFF header first): the first
// directory without its pointers, the EXIF directory (and its
// interoperability directory, its own pointer counting from its own header)
// without the maker's note, the maker's note as a directory of its own, GPS.
// Every value as the block holds it, in its byte order.
Cr3Blocks cr3BlocksOf(const std::string& exifBlock);

// The CR3 file holding the blocks.
std::string cr3File(const Cr3Blocks& blocks);

// A box of an ISO base media file: its size, its type, its payload.
std::string bmffBox(const std::string& type, const std::string& payload);

// Where each box of a file cr3File wrote starts: "moov", "CMT1" ... "CMT4",
// the XMP box ("xmp"), "mdat"; npos for one it has not.
std::size_t cr3BoxAt(const std::string& file, const std::string& name);

// A real Canon camera's EXIF block: the EOS REBEL T4i's in the package
// golang-github-rwcarlsen-goexif-dev (IFD0; EXIF with the lens, the serial
// numbers and an interoperability directory; a Canon maker's note of 324
// values; GPS of its version alone). Empty when the package is not there.
std::string canonCameraExif();

// A GPS structure as a Canon camera with a GPS receiver writes one: version,
// latitude, longitude, altitude, time, satellites, status, map datum, date.
std::string canonGPSStructure();

}  // namespace fixtures
