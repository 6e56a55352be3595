#pragma once
// A photo's embedded colour profile, when it is damaged: a JPEG's profile
// whose segments are cut, missing or disagree, a PNG's iCCP chunk whose
// stream does not inflate, a profile whose tags claim more than it holds.
// The JPEG library gives such a profile cut short, exiv2 refuses the whole
// file's metadata over it, and a colour engine that believed its lengths
// would read past its end: the screen (XMPPacket) leaves it out of the copy
// the libraries read, and the photo is shown as sRGB.

#include "platform/metadata/ByteReader.h"
#include "platform/metadata/XMPBlocks.h"

#include <string>
#include <vector>

namespace vx {

class ProfileBlocks {
public:
    // The words said of a profile left out.
    static constexpr const char* kLeftOut =
        "The photo's colour profile is damaged: it is left out, and the photo is shown as sRGB";

    // Whether a profile holds what its header and tags claim: its declared
    // size, its signature, its tag table and the lengths of its text tags.
    static bool isIntact(const ByteReader& profile);
    // The blocks that hold the file's profile when it is damaged, with why;
    // empty when it is intact or the file has none.
    static std::vector<XMPBlocks::Block> damaged(const ByteReader& file, std::string& why);
};

}  // namespace vx
