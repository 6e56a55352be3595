#pragma once
// The image resources of a Photoshop file: the resource section of a PSD or
// PSB file, and the same block of resources that a JPEG's "Photoshop 3.0"
// segment holds. Each resource is a signature ("8BIM", or one of the few
// others the readers take), a 16-bit id, a name padded to an even length,
// a 32-bit length and the data, padded to an even length; all big-endian.
// Resources that lie whole inside the bytes are given; a damaged one ends
// the walk, and what came before it stands.

#include "platform/metadata/ByteReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vx {

class PSDResources {
public:
    static constexpr std::uint16_t kIPTC = 0x0404, kICC = 0x040F, kEXIF = 0x0422, kXMP = 0x0424;

    struct Resource {
        std::uint16_t id = 0;
        std::uint64_t at = 0;  // where its signature is
        ByteReader data;       // its data, unpadded
    };
    // The resources of a block, in the order it holds them.
    static std::vector<Resource> list(const ByteReader& block);
    // The first resource of the id, if the block holds one.
    static std::optional<Resource> find(const ByteReader& block, std::uint16_t id);

    // A PSD or PSB file's EXIF resources whose block cannot be read as the
    // image library reads it (no byte order, or a first directory whose
    // entries do not lie inside): the library refuses the whole file over
    // one, pixels and all. Empty when the file has no such resource.
    static std::vector<Resource> damagedExif(const ByteReader& file);

    // Whether the bytes start as a PSD or PSB file does.
    static bool isPSD(const ByteReader& file);
    // A PSD or PSB file's resource section (the block above); none when the
    // bytes are no such file or the section does not lie inside them.
    static std::optional<ByteReader> section(const ByteReader& file);
};

}  // namespace vx
