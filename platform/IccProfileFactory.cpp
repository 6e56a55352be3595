/*
 * Builds ICC profiles with Little CMS and returns them as bytes. Each public method picks a white
 * point, primaries and tone curve, then the finished profile gets its texts and is serialised. RGB
 * spaces given by primaries share one helper, while sRGB and grey start from other library
 * constructors. Failure to create or serialise a profile is thrown as std::runtime_error, so
 * callers need a handler.
 */
#include "platform/IccProfileFactory.h"

#include <lcms2.h>

#include <cmath>

#include <stdexcept>

namespace vx {

namespace {

// Closes the profile on every way out, including when serialise() throws.
struct ProfileHandle {
    cmsHPROFILE h;
    ~ProfileHandle() {
        if (h) cmsCloseProfile(h);
    }
};

// cmsWriteTag stores its own copy of the text, so each text object is freed right after it is
// written.
void describe(cmsHPROFILE profile, const char* description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
}

// Call this last: the profile ID is a digest of the content, so tags and version must be set
// before it is computed. The first save, without a buffer, only reports the size needed.
Bytes serialise(cmsHPROFILE profile) {
    cmsSetProfileVersion(profile, 4.3);
    cmsMD5computeID(profile);
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        throw std::runtime_error("cannot serialise an ICC profile");
    Bytes bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) throw std::runtime_error("cannot serialise an ICC profile");
    bytes.resize(size);
    return bytes;
}

// Takes over the curve and frees it even when no profile results; callers must not use it
// afterwards. The profile keeps its own copy, and one curve serves all three channels.
Bytes rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* description) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfileHandle p{cmsCreateRGBProfile(&white, &primaries, curves)};
    cmsFreeToneCurve(curve);
    if (!p.h) throw std::runtime_error("cannot build an RGB profile");
    describe(p.h, description);
    return serialise(p.h);
}

const cmsCIExyYTRIPLE kProPhotoPrimaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
const cmsCIExyY kD50 = {0.3457, 0.3585, 1.0};
const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

}  // namespace

Bytes IccProfileFactory::workingSpace() {
    // The RAW white balance encodes linear light h as
    //   v = 4.698321210196409 h                            for h < 0.04045,
    //   v = (1.0245905198345644 h - 0.02459051983456436)^0.40666651537032183 otherwise.
    // The profile's curve maps v back to h: ICC parametric type 4,
    //   h = (a v + b)^g + e for v >= d, h = c v + f below.
    const double k = 1.0245905198345644;
    const double offset = 0.02459051983456436;
    const double exponent = 0.40666651537032183;
    const double slope = 4.698321210196409;
    // Solving the upper branch for h gives v^g / k + offset / k, so v = 1 maps to (1 + offset) / k
    // = 1. The branches meet at d = 0.04045 * slope, about 0.19005, because the curve's input is
    // the encoded v.
    double params[7];
    params[0] = 1.0 / exponent;           // g
    params[1] = std::pow(k, -exponent);   // a: (a v)^g = v^g / k
    params[2] = 0;                        // b
    params[3] = 1.0 / slope;              // c
    params[4] = 0.04045 * slope;          // d
    params[5] = offset / k;               // e
    params[6] = 0;                        // f
    // Little CMS numbers these types from 1, so its type 5 is ICC's type 4.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 5, params);
    return rgbProfile(kD50, kProPhotoPrimaries, curve, kWorkingSpaceDescription);
}

Bytes IccProfileFactory::proPhoto() {
    return rgbProfile(kD50, kProPhotoPrimaries, cmsBuildGamma(nullptr, 1.8), "ProPhoto RGB");
}

Bytes IccProfileFactory::adobeRGB1998() {
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The exponent is exactly 2.19921875, not a rounded 2.2.
    return rgbProfile(kD65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)");
}

Bytes IccProfileFactory::sRGB() {
    ProfileHandle p{cmsCreate_sRGBProfile()};
    if (!p.h) throw std::runtime_error("cannot build the sRGB profile");
    describe(p.h, "sRGB IEC61966-2.1");
    return serialise(p.h);
}

Bytes IccProfileFactory::greySRGB() {
    // The sRGB decoding curve as g, a, b, c, d: ((v + 0.055) / 1.055)^2.4 from 0.04045 up, v /
    // 12.92 below.
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    ProfileHandle p{cmsCreateGrayProfile(cmsD50_xyY(), curve)};
    cmsFreeToneCurve(curve);
    if (!p.h) throw std::runtime_error("cannot build the grey profile");
    describe(p.h, "Grey with the sRGB tone curve");
    return serialise(p.h);
}

Bytes IccProfileFactory::rgbWithSRGBCurve(double whiteX, double whiteY, const double primaries[6],
                                          const char* description) {
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    const cmsCIExyY white = {whiteX, whiteY, 1.0};
    const cmsCIExyYTRIPLE rgb = {
        {primaries[0], primaries[1], 1.0}, {primaries[2], primaries[3], 1.0}, {primaries[4], primaries[5], 1.0}};
    return rgbProfile(white, rgb, cmsBuildParametricToneCurve(nullptr, 4, params), description);
}

}  // namespace vx
