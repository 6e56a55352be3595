/*
 * Stamps a copy of the metadata with this program's name, encodes the bitmap with it, and only
 * then touches the target path. write() does not consult isWritableType, so a caller picks the
 * type beforehand, as VXPluginSession::resultTypeFor does.
 */
#include "app/export/VXImageFileWriter.h"

#include "app/VXProgramInfo.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"

#include <filesystem>

bool VXImageFileWriter::isWritableType(const std::string& type) {
    return type == "public.jpeg" || type == "public.png" || type == "public.tiff";
}

vx::Status VXImageFileWriter::write(const vx::Bitmap& bitmap, const std::string& target, const std::string& type,
                                    const vx::Dictionary* properties, vx::FileSystem::Access access,
                                    vx::FileSystem::Placement placement) {
    // The pixels are this program's work, whatever made the source (a
    // camera's firmware, another editor): the file says so.
    vx::Dictionary tagged = properties ? *properties : vx::Dictionary();
    // The caller's dictionary stays as it was; only the copy is changed. An entry that is missing
    // or is no dictionary is replaced by an empty one, then looked up again to get a pointer to
    // the stored value.
    vx::Value* tiff = tagged.find(vx::kImagePropertyTIFFDictionary);
    if (!tiff || !tiff->dictionary()) {
        tagged.set(vx::kImagePropertyTIFFDictionary, vx::Value(vx::Dictionary{}));
        tiff = tagged.find(vx::kImagePropertyTIFFDictionary);
    }
    tiff->dictionary()->set(vx::kImagePropertyTIFFSoftware, vx::Value(VXProgramInfo::softwareName()));
    auto encoded = vx::ImageDestination::encodeBitmap(bitmap, type, &tagged);
    if (!encoded)
        return vx::Error(vx::kVXErrorDomain, encoded.error().code(),
                         "Cannot write " + target + ": " + encoded.error().localizedDescription());
    return vx::FileSystem::writeFileAtomically(target, *encoded, access, placement);
}
