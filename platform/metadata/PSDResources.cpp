#include "platform/metadata/PSDResources.h"

namespace vx {

namespace {

constexpr std::uint64_t kHeaderBytes = 26;

// The signatures a reader takes a resource by.
bool isSignature(const ByteReader& block, std::uint64_t at) {
    for (const char* signature : {"8BIM", "MeSa", "AgHg", "DCSR", "PHUT"})
        if (block.startsWith(signature, at)) return true;
    return false;
}

// Whether an EXIF block's first directory lies inside it: its entry count
// and entries, in the byte order the block names.
bool firstDirectoryInside(const ByteReader& block) {
    const bool little = block.startsWith("II"), big = block.startsWith("MM");
    if (!little && !big) return false;
    const ByteReader in = block.inOrder(big);
    const auto first = in.u32(4);
    const auto count = first ? in.u16(*first) : std::nullopt;
    return count && in.contains(std::uint64_t(*first) + 2, std::uint64_t(*count) * 12);
}

}  // namespace

std::vector<PSDResources::Resource> PSDResources::damagedExif(const ByteReader& file) {
    std::vector<Resource> damaged;
    const auto resources = section(file);
    if (!resources) return damaged;
    for (const Resource& r : list(*resources))
        if (r.id == kEXIF && !firstDirectoryInside(r.data)) damaged.push_back(r);
    return damaged;
}

std::vector<PSDResources::Resource> PSDResources::list(const ByteReader& bytes) {
    const ByteReader block = bytes.inOrder(true);
    std::vector<Resource> resources;
    std::uint64_t at = 0;
    while (isSignature(block, at)) {
        const auto id = block.u16(at + 4);
        const auto nameLength = block.u8(at + 6);
        if (!id || !nameLength) break;
        // The name's length byte and the name, padded to an even length.
        const std::uint64_t name = (std::uint64_t(*nameLength) + 2) & ~std::uint64_t(1);
        const auto length = block.u32(at + 6 + name);
        if (!length) break;
        const std::uint64_t dataAt = at + 6 + name + 4;
        const auto data = block.sub(dataAt, *length);
        if (!data) break;
        resources.push_back({*id, at, *data});
        at = dataAt + *length + (*length & 1);
    }
    return resources;
}

std::optional<PSDResources::Resource> PSDResources::find(const ByteReader& block, std::uint16_t id) {
    for (const Resource& r : list(block))
        if (r.id == id) return r;
    return std::nullopt;
}

bool PSDResources::isPSD(const ByteReader& file) {
    const auto version = file.inOrder(true).u16(4);
    return file.startsWith("8BPS") && version && (*version == 1 || *version == 2);
}

std::optional<ByteReader> PSDResources::section(const ByteReader& bytes) {
    if (!isPSD(bytes)) return std::nullopt;
    const ByteReader file = bytes.inOrder(true);
    // The header, then the colour mode data, then the resources, each
    // section behind its length.
    const auto modeData = file.u32(kHeaderBytes);
    if (!modeData) return std::nullopt;
    const std::uint64_t at = kHeaderBytes + 4 + *modeData;
    const auto length = file.u32(at);
    if (!length) return std::nullopt;
    return file.sub(at + 4, *length);
}

}  // namespace vx
