#include "app/VXImageFileWriter.h"

#include "platform/ImageDestination.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool VXImageFileWriter::isWritableType(const std::string& type) {
    return type == "public.jpeg" || type == "public.png" || type == "public.tiff";
}

vx::Status VXImageFileWriter::write(const vx::Bitmap& bitmap, const std::string& targetPath, const std::string& type,
                                    const vx::Dictionary* properties, mode_t mode) {
    const fs::path target(targetPath);
    const std::string extension = target.extension().string();
    std::string pattern =
        (target.parent_path() / ("." + target.stem().string() + ".XXXXXX")).string() + extension;
    // mkstemps creates the file 0600 with O_EXCL: no link is followed.
    const int fd = mkstemps(pattern.data(), int(extension.size()));
    if (fd < 0)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed,
                         "The file " + target.filename().string() + " cannot be created in its folder.");
    ::close(fd);
    vx::Status written = vx::ImageDestination::writeBitmap(bitmap, pattern, type, properties);
    if (!written) {
        std::remove(pattern.c_str());
        return written;
    }
    ::chmod(pattern.c_str(), mode);
    if (::rename(pattern.c_str(), targetPath.c_str()) != 0) {
        std::remove(pattern.c_str());
        return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed,
                         "The file " + target.filename().string() + " cannot be replaced.");
    }
    return {};
}
