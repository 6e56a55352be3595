#pragma once
// A file's bytes mapped read-only for as long as this lives, so a walker
// looks at a large photo without reading it whole. Empty when the file
// cannot be opened or mapped, or is no regular file.

#include "platform/metadata/ByteReader.h"

#include <string>

namespace vx {

class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const ByteReader& bytes() const { return bytes_; }

private:
    void* mapped_ = nullptr;
    ByteReader bytes_;
};

}  // namespace vx
