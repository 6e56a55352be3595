#pragma once
// Writes a bitmap to a file of a given type identifier through the system
// encoder (OpenImageIO), with its colour profile and a metadata dictionary in
// the layout ImageSource reads.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <string>
#include <string_view>

namespace vx {

class ImageDestination {
public:
    // quality 0..1 for lossy formats. Alpha is written when the bitmap has one
    // and the format can hold it.
    static Status writeBitmap(const Bitmap& bitmap, const std::string& path, std::string_view typeIdentifier,
                              const Dictionary* properties = nullptr, double quality = 0.85);
};

}  // namespace vx
