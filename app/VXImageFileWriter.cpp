/*
 * Encodes the whole bitmap in memory before any file is touched, so a failed encoding leaves the
 * target alone.
 */
#include "app/VXImageFileWriter.h"

#include "platform/ImageDestination.h"

#include <filesystem>

bool VXImageFileWriter::isWritableType(const std::string& type) {
    return type == "public.jpeg" || type == "public.png" || type == "public.tiff";
}

vx::Status VXImageFileWriter::write(const vx::Bitmap& bitmap, const std::string& target, const std::string& type,
                                    const vx::Dictionary* properties, vx::FileSystem::Access access) {
    auto encoded = vx::ImageDestination::encodeBitmap(bitmap, type, properties);
    // The encoder's error code is passed on for callers to tell causes apart; only the message
    // gains the target path.
    if (!encoded)
        return vx::Error(vx::kVXErrorDomain, encoded.error().code(),
                         "Cannot write " + target + ": " + encoded.error().localizedDescription());
    return vx::FileSystem::writeFileAtomically(target, *encoded, access);
}
