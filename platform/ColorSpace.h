#pragma once
// A colour space defined by an ICC profile. Immutable; cheap to share.

#include "platform/Value.h"

#include <memory>
#include <string>

namespace vx {

class ColorSpace {
public:
    enum class Model { Gray, RGB, CMYK, Lab, Other };

    // Null when the bytes are not a profile LittleCMS can open.
    static std::shared_ptr<const ColorSpace> withICCProfile(std::shared_ptr<const Bytes> profile);

    // Each call answers a new object over the same profile bytes.
    // The working space is the resource "ZediradUDI.icc" and ProPhoto the
    // resource "ProPhoto.icc"; both are generated at build time.
    static std::shared_ptr<const ColorSpace> workingSpace();
    static std::shared_ptr<const ColorSpace> proPhoto();
    static std::shared_ptr<const ColorSpace> sRGB();
    static std::shared_ptr<const ColorSpace> adobeRGB1998();
    static std::shared_ptr<const ColorSpace> greySRGB();

    const Bytes& iccProfile() const { return *profile_; }
    const std::shared_ptr<const Bytes>& iccProfileRef() const { return profile_; }
    // The profile's description in English, empty when it has none.
    const std::string& description() const { return description_; }
    Model model() const { return model_; }
    int numberOfComponents() const;

    ColorSpace(std::shared_ptr<const Bytes> profile, std::string description, Model model)
        : profile_(std::move(profile)), description_(std::move(description)), model_(model) {}

private:
    std::shared_ptr<const Bytes> profile_;
    std::string description_;
    Model model_;
};

}  // namespace vx
