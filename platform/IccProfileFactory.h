#pragma once
// ICC profiles made by our own code. The build writes the working space and
// the ProPhoto profile into the resources; the others are made when needed.

#include "platform/Value.h"

namespace vx {

class IccProfileFactory {
public:
    // The editor's working space: ProPhoto primaries, D50 white, and the tone
    // curve that the RAW white balance encodes with, as a parametric curve.
    static Bytes workingSpace();
    static Bytes proPhoto();
    static Bytes adobeRGB1998();
    static Bytes sRGB();
    // A grey space with the sRGB tone curve, for grey sources without a profile.
    static Bytes greySRGB();
    // An RGB space of the given white and primaries (x, y of red, green,
    // blue) with the sRGB tone curve, for files that name their colours
    // instead of embedding a profile.
    static Bytes rgbWithSRGBCurve(double whiteX, double whiteY, const double primaries[6], const char* description);

    // Description of the working space; it names no other colour space, so a
    // reopened export is not mistaken for one of them.
    static constexpr const char* kWorkingSpaceDescription = "ZediradUDI wide-gamut working space";
};

}  // namespace vx
