#pragma once
// A photo's metadata as the road's own reader reads it, value by value, and
// what a written result lost, changed or invented of its source's values
// without a line saying so: the fuzz target's counterpart of the exiftool
// oracle (scripts/metadata_oracle.py), with the same rules.
//
// The values of a reader's dictionary: its "{TIFF}", "{Exif}" and "{GPS}"
// entries and any other plain entry under their names, every entry of the
// EXIF block it keeps (the first directory, the EXIF, GPS and
// interoperability directories, decoded in the block's byte order, so that a
// value reads the same in either order), the maker's note as its bytes (it
// keeps the offsets and the byte order it was written with, so its bytes do
// not change), the IPTC record's data sets and the XMP packet's properties.
// What the writer changes on purpose (orientation, software, pixel sizes,
// resolution, colour space, a format's required fields, pointers to
// directories, the thumbnail) is not compared: the one list of it is in the
// source file.

#include "platform/Value.h"

#include <map>
#include <string>
#include <vector>

namespace fuzz {

class MetadataValues {
public:
    // Name ("EXIF Exif 0x829a", "MakerNote Exif.Nikon3.ISOSpeed", "{Exif} FNumber", "IPTC 2:25",
    // "XMP Xmp.dc.title", "Comments") to its values as text.
    using Values = std::map<std::string, std::vector<std::string>>;

    static Values of(const vx::Dictionary& properties);

    struct Loss {
        std::string kind;  // "lost", "changed", "invented"
        std::string name;
        std::string before, after;
    };
    // The values the mutant still reads as its source does, held against the
    // result; a value of the result that neither had is invented. A loss a
    // line of the run explains (`lines`, the notices said) is none.
    static std::vector<Loss> losses(const Values& source, const Values& mutant, const Values& result,
                                    const std::vector<std::string>& lines);

    // Whether the writer may change the value on purpose.
    static bool expectedChange(const std::string& name);
    // Whether a line of the run says why the value is not carried.
    static bool explained(const std::string& name, const std::vector<std::string>& lines);
};

}  // namespace fuzz
