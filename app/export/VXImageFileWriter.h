#pragma once
// The one writer of image files for every output (export, batch, extension,
// plug-in): the image is encoded in memory, then written whole or not at all
// (FileSystem::writeFileAtomically: a temporary file beside the target,
// checked, synced and renamed over it). A failure names the file and the
// reason ("the disk is full") and leaves the earlier file, if any, as it was.
// With Placement::Keep a file already at the target stays, and the write
// fails with kErrorFileExists.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Value.h"

#include <string>

class VXImageFileWriter {
public:
    static vx::Status write(const vx::Bitmap& bitmap, const std::string& target, const std::string& typeIdentifier,
                            const vx::Dictionary* properties,
                            vx::FileSystem::Access access = vx::FileSystem::Access::Document,
                            vx::FileSystem::Placement placement = vx::FileSystem::Placement::Replace);
    // The types our encoder writes as themselves; anything else (camera RAW,
    // HEIF, ...) is written as TIFF.
    static bool isWritableType(const std::string& typeIdentifier);
};
