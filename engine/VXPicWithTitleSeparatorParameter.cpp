/*
 * Builds, copies, archives and decodes a separator that carries the name of a picture. Both
 * factories go through makeSeparator and then set one property more. The copying and coding
 * overrides run the VXSepparatorParameter version first and then handle the one field of this
 * class, so a further field needs a line in encodeWithCoder, copyFieldsInto and decodeFields
 * alike.
 */
#include "engine/VXPicWithTitleSeparatorParameter.h"

#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

VXPicWithTitleSeparatorParameter::VXPicWithTitleSeparatorParameter() = default;

std::shared_ptr<VXPicWithTitleSeparatorParameter> VXPicWithTitleSeparatorParameter::parameterWithNameIsTab(
    std::string name, bool isTab) {
    auto p = makeSeparator<VXPicWithTitleSeparatorParameter>(std::move(name));
    p->setRepresentsTab(isTab);
    return p;
}

std::shared_ptr<VXPicWithTitleSeparatorParameter> VXPicWithTitleSeparatorParameter::parameterWithNamePictogramImageName(
    std::string name, std::string pictogramImageName) {
    auto p = makeSeparator<VXPicWithTitleSeparatorParameter>(std::move(name));
    p->pictogramImageName_ = std::move(pictogramImageName);
    return p;
}

void VXPicWithTitleSeparatorParameter::encodeWithCoder(vx::KeyedArchiver& coder) const {
    VXSepparatorParameter::encodeWithCoder(coder);
    coder.encodeString(pictogramImageName_, "_pictogramImageName");
}

vx::Result<std::shared_ptr<VXPicWithTitleSeparatorParameter>> VXPicWithTitleSeparatorParameter::initWithCoder(
    vx::KeyedUnarchiver& coder) {
    // decodeParameter makes an empty object of this class and calls the virtual decodeFields,
    // which ends up in the override below.
    return decodeParameter<VXPicWithTitleSeparatorParameter>(coder);
}

std::shared_ptr<VXParameter> VXPicWithTitleSeparatorParameter::makeEmpty() const {
    return std::make_shared<VXPicWithTitleSeparatorParameter>();
}

void VXPicWithTitleSeparatorParameter::copyFieldsInto(VXParameter& target) const {
    VXSepparatorParameter::copyFieldsInto(target);
    // The cast is unchecked: target has to be of this class, as the object from makeEmpty is.
    static_cast<VXPicWithTitleSeparatorParameter&>(target).pictogramImageName_ = pictogramImageName_;
}

void VXPicWithTitleSeparatorParameter::decodeFields(vx::KeyedUnarchiver& coder) {
    VXSepparatorParameter::decodeFields(coder);
    const vx::Value name = coder.decodeValue("_pictogramImageName");
    // An entry that is not a string gives an empty name; decoding does not fail over it.
    pictogramImageName_ = name.string() ? *name.string() : std::string();
}
