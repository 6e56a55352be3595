#pragma once
// Writes an image file whole or not at all: the encoder writes a temporary
// file in the target's folder (created exclusively, never through a link),
// which is renamed over the target once complete. A failed write leaves the
// previous file, if any, as it was.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <string>
#include <sys/types.h>

class VXImageFileWriter {
public:
    static vx::Status write(const vx::Bitmap& bitmap, const std::string& target, const std::string& typeIdentifier,
                            const vx::Dictionary* properties, mode_t mode = 0644);
    // The types our encoder writes as themselves; anything else (camera RAW,
    // HEIF, ...) is written as TIFF.
    static bool isWritableType(const std::string& typeIdentifier);
};
