#pragma once
// The copy of the edited photo that other applications receive: "<name>_edit.tiff"
// in a folder only this user can enter (0700, checked to be ours and not a
// link), written whole through a temporary file and readable by this user
// alone (0600). Every hand-off writes the same name again. The name comes
// from the document's display name, which a host may choose: no path
// separators, no "..", no control characters survive in it.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <string>

class VXEditCopy {
public:
    // $XDG_RUNTIME_DIR/quenara when that is a private folder of ours, else
    // <temp>/quenara-<uid>. Created when missing; refused when it is not ours.
    static vx::Result<std::string> privateFolder();
    // "%@_edit.%@" from the display name without its extension.
    static std::string fileNameFor(const std::string& displayName, const std::string& extension = "tiff");
    static vx::Result<std::string> write(const vx::Bitmap& bitmap, const vx::Dictionary* properties,
                                         const std::string& displayName, const std::string& typeIdentifier = "public.tiff");
};
