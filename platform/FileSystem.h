#pragma once
// The file operations that documents, presets and settings share: whole-file
// reads, atomic writes (a temporary file created exclusively with mode 0600
// beside the target, flushed, then renamed over it) and the user's data folder.
// Failures come back as vx::Error in kVXErrorDomain with the system's text.

#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

namespace vx {

class FileSystem {
public:
    // Files larger than this are refused by readFile (no user file we read is near it).
    static constexpr std::size_t kMaxReadBytes = std::size_t(1) << 30;

    static Result<Bytes> readFile(const std::string& path);
    static Status writeFileAtomically(const std::string& path, const void* bytes, std::size_t length);
    static Status writeFileAtomically(const std::string& path, const Bytes& bytes) {
        return writeFileAtomically(path, bytes.data(), bytes.size());
    }

    // Following symbolic links, as existence checks before a write must.
    static bool isRegularFile(const std::string& path);
    static bool isDirectory(const std::string& path);

    // "$XDG_DATA_HOME/Veltrix Software/Quenara" ($HOME/.local/share when unset
    // or not absolute); created on demand by whoever writes there.
    static std::string applicationDataFolder();
};

}  // namespace vx
