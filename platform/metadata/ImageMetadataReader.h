#pragma once
// Reads a photo's own metadata blocks with exiv2, inside the decoder process:
// the EXIF directories (camera, shooting values, GPS), the IPTC record and
// the XMP packet, wherever the file format keeps them (JPEG, TIFF, PNG, WebP,
// camera RAW containers; a HEIF file's EXIF item is found by the HEIF reader
// and handed over as a block). The image library reads only part of them, and
// for TIFF not the EXIF directory at all.
//
// The values go into a decoder dictionary (ImageSource.h): "{TIFF}" takes the
// descriptive tags of the first directory, "{Exif}" the EXIF directory
// ("ISOSpeedRatings" as an array), "{GPS}" the GPS directory under the names
// without their "GPS" prefix; EXIF's values replace what another reader put
// under the same names (the image library also reads XMP into them, and XMP
// only fills what EXIF lacks). The EXIF block itself is kept as bytes as the
// source wrote it, in its own byte order (ExifBlock): a JPEG's first sound
// "Exif" segment (a Fujifilm RAF's or Panasonic RW2's embedded JPEG's too), a
// PNG's eXIf chunk or raw EXIF profile (the digits it holds, whatever length
// it states), a WebP's chunk, a HEIF item; a TIFF or camera RAW
// file's EXIF directories and maker's note laid out as a block of their own
// (a RAW of another container: what the library reads of its camera data). The
// IPTC record as the file holds its bytes (a JPEG's Photoshop resource, a
// TIFF's tag; a damaged record up to its damage), and the XMP packet whole, a
// JPEG's extension segments merged into it, so a written file carries them as
// they were read (ImageMetadataWriter). A PNG's and a WebP's blocks are read
// from their chunks (PNGChunks, WebPChunks), where exiv2 refuses or misreads
// them. An ISO base media file (a Canon CR3, a HEIF the HEIF reader did not
// open, a movie) never reaches exiv2, which reads it as a movie and makes its
// tracks up into XMP: its blocks come from its own boxes (BMFFMetadata), a
// CR3's camera boxes made into one EXIF block. A CRW reaches exiv2 only once
// its heaps are screened (CIFFHeaps). An XMP packet is only ever one the
// file holds. A packet beyond the limits of XMPPacket is
// left out here, in the decoder process, with a notice.

#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

// The IPTC record of the source, IIM data sets as bytes.
inline constexpr const char* kImagePropertyIPTCData = "IPTCData";
// The XMP packet of the source, as text.
inline constexpr const char* kImagePropertyXMPPacket = "XMPPacket";
// The source's comments, each as bytes: a JPEG's COM segments as written, a
// PNG's "Comment" texts as UTF-8.
inline constexpr const char* kImagePropertyComments = "Comments";
// The source's EXIF block as bytes in TIFF layout (a header, then the
// directories), as the source wrote it; a TIFF or camera RAW file's: the
// first directory's descriptive tags, the EXIF, GPS and interoperability
// directories and the maker's note, without the tags that lay out the
// source's pixels, its other images and its thumbnail.
inline constexpr const char* kImagePropertyExifBlock = "ExifBlock";

class ImageMetadataReader {
public:
    // Whether a tag of the source's EXIF ("Exif.Photo.FNumber") describes the
    // photograph and goes with it into another file.
    static bool isCarriedExifKey(const std::string& key);

    // From a file by its path, or from encoded bytes. A file exiv2 cannot
    // read, or damaged blocks, add nothing. XMP packets beyond the limits are
    // left out first (XMPPacket), unless the caller has already `screened`
    // the bytes for them.
    static void readFile(const std::string& path, Dictionary& properties, bool screened = false);
    static void readData(const std::uint8_t* data, std::size_t size, Dictionary& properties, bool screened = false);
    // An EXIF block as HEIF keeps it: a TIFF header ("II*" or "MM*"), possibly
    // behind "Exif\0\0" or other bytes the file's own offset skips.
    static void readExifBlock(const std::uint8_t* data, std::size_t size, Dictionary& properties);
    // An XMP packet as a HEIF file keeps it in an item of its own.
    static void readXMPPacket(const std::uint8_t* data, std::size_t size, Dictionary& properties);
};

}  // namespace vx
