/*
 * Opens ICC profiles with LittleCMS just long enough to read their description and colour model,
 * then closes the handle and keeps the bytes. The named spaces get their bytes once, from a
 * resource or from a factory that builds them in memory, hold them in function-local statics and
 * pass them through withICCProfile() on each call.
 */
#include "platform/ColorSpace.h"

#include "platform/IccProfileFactory.h"
#include "platform/Log.h"
#include "platform/ResourceResolver.h"

#include <lcms2.h>

#include <mutex>

namespace vx {

namespace {

void logLcmsError(cmsContext, cmsUInt32Number code, const char* text) {
    VX_LOG_WARNING("Colour management: %s (%u)", text, unsigned(code));
}

// The handler is global to LittleCMS, so one installation serves the process; call_once makes
// threads that arrive together wait for it.
void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(logLcmsError); });
}

ColorSpace::Model modelOf(cmsColorSpaceSignature s) {
    switch (s) {
    case cmsSigGrayData: return ColorSpace::Model::Gray;
    case cmsSigRgbData: return ColorSpace::Model::RGB;
    case cmsSigCmykData: return ColorSpace::Model::CMYK;
    case cmsSigLabData: return ColorSpace::Model::Lab;
    default: return ColorSpace::Model::Other;
    }
}

// `fallback` runs only when the resource gives nothing. Contents that are found are not examined
// here; if they are no profile, cached() logs it and answers null.
std::shared_ptr<const Bytes> resourceProfile(const char* name, Bytes (*fallback)()) {
    if (auto contents = ResourceResolver::contentsOfResource(name, "icc"))
        return std::make_shared<const Bytes>(contents->begin(), contents->end());
    VX_LOG_ERROR("The ICC profile resource \"%s\" is missing; using a profile made in memory", name);
    return std::make_shared<const Bytes>(fallback());
}

// Stores nothing itself: the lasting copy is the static in each caller.
std::shared_ptr<const ColorSpace> cached(const std::shared_ptr<const Bytes>& bytes) {
    auto space = ColorSpace::withICCProfile(bytes);
    if (!space) VX_LOG_ERROR("A built-in ICC profile cannot be opened");
    return space;
}

}  // namespace

std::shared_ptr<const ColorSpace> ColorSpace::withICCProfile(std::shared_ptr<const Bytes> profile) {
    installErrorHandler();
    if (!profile || profile->empty()) return nullptr;
    cmsHPROFILE h = cmsOpenProfileFromMem(profile->data(), cmsUInt32Number(profile->size()));
    if (!h) return nullptr;
    std::string description;
    // Asked without a buffer, LittleCMS answers the size needed, terminating zero included, so 1
    // or less means there is no text.
    if (cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", nullptr, 0); n > 1) {
        description.resize(n);
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", description.data(), n);
        // Drops the terminating zero: "sRGB" is reported as 5 bytes and ends as 4 characters.
        description.resize(description.find('\0') == std::string::npos ? n : description.find('\0'));
    }
    Model model = modelOf(cmsGetColorSpace(h));
    cmsCloseProfile(h);
    return std::make_shared<const ColorSpace>(std::move(profile), std::move(description), model);
}

std::shared_ptr<const ColorSpace> ColorSpace::workingSpace() {
    static const auto bytes = resourceProfile("ZediradUDI", &IccProfileFactory::workingSpace);
    return cached(bytes);
}

std::shared_ptr<const ColorSpace> ColorSpace::proPhoto() {
    static const auto bytes = resourceProfile("ProPhoto", &IccProfileFactory::proPhoto);
    return cached(bytes);
}

std::shared_ptr<const ColorSpace> ColorSpace::sRGB() {
    static const auto bytes = std::make_shared<const Bytes>(IccProfileFactory::sRGB());
    return cached(bytes);
}

std::shared_ptr<const ColorSpace> ColorSpace::adobeRGB1998() {
    static const auto bytes = std::make_shared<const Bytes>(IccProfileFactory::adobeRGB1998());
    return cached(bytes);
}

std::shared_ptr<const ColorSpace> ColorSpace::greySRGB() {
    static const auto bytes = std::make_shared<const Bytes>(IccProfileFactory::greySRGB());
    return cached(bytes);
}

int ColorSpace::numberOfComponents() const {
    switch (model_) {
    case Model::Gray: return 1;
    case Model::CMYK: return 4;
    // RGB, Lab and Other all answer 3, the number ColorTransform::create() compares with a
    // layout's colour channels.
    default: return 3;
    }
}

}  // namespace vx
