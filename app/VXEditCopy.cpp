/*
 * Writes an edited bitmap into a folder only this user can enter. write() settles the folder
 * first, then derives a file name from the display name, then lets VXImageFileWriter encode and
 * store the file with private access. A failure at any step returns its error instead of a path.
 */
#include "app/VXEditCopy.h"

#include "app/VXImageFileWriter.h"
#include "platform/TypeIdentifiers.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

vx::Error folderError(const std::string& path) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed,
                     "The private folder " + path + " cannot be used: it must be a folder of this user only.");
}

// A folder of ours, not a link, that nobody else can enter.
bool isPrivateFolder(const std::string& path, bool tighten) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) == 0) return true;
    // Mode 0750 leaves 050 under the mask: with tighten it is cut to 0700, without it the folder
    // is turned down.
    return tighten && ::chmod(path.c_str(), 0700) == 0;
}

vx::Result<std::string> ensureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return folderError(path);
    if (!isPrivateFolder(path, true)) return folderError(path);
    return path;
}

}  // namespace

vx::Result<std::string> VXEditCopy::privateFolder() {
    // The runtime folder is not ours to change, so it is only checked; if it fails, a folder named
    // after the user id in the temporary directory serves instead.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && isPrivateFolder(runtime, false))
        return ensureFolder(std::string(runtime) + "/quenara");
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ensureFolder((ec ? fs::path("/tmp") : temp).string() + "/quenara-" + std::to_string(::getuid()));
}

// Reduces a display name to one harmless path component: "a/IMG_1.cr2" with "tiff" gives
// "IMG_1_edit.tiff". A leading dot is not taken for an extension, so ".x" becomes "x", and "..."
// loses everything and falls back to "photo".
std::string VXEditCopy::fileNameFor(const std::string& displayName, const std::string& extension) {
    std::string stem = displayName;
    if (const std::size_t slash = stem.find_last_of('/'); slash != std::string::npos) stem.erase(0, slash + 1);
    if (const std::size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string clean;
    for (unsigned char c : stem)
        if (c >= 0x20 && c != 0x7f) clean += char(c);
    while (clean.find("..") != std::string::npos) clean.replace(clean.find(".."), 2, ".");
    while (!clean.empty() && clean.front() == '.') clean.erase(0, 1);
    if (clean.empty()) clean = "photo";
    return clean + "_edit." + extension;
}

vx::Result<std::string> VXEditCopy::write(const vx::Bitmap& bitmap, const vx::Dictionary* properties,
                                          const std::string& displayName, const std::string& typeIdentifier) {
    auto folder = privateFolder();
    if (!folder) return folder.error();
    const std::string extension = typeIdentifier == "public.jpeg" ? "jpeg" : "tiff";
    const std::string path = *folder + "/" + fileNameFor(displayName, extension);
    vx::Status written = VXImageFileWriter::write(bitmap, path, typeIdentifier, properties, vx::FileSystem::Access::Private);
    if (!written) return written.error();
    return path;
}
