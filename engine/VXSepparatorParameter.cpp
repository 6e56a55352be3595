/*
 * Builds, copies and archives a list header whose one field of its own is the tab flag. The
 * overrides for encoding, decoding and copying run the VXParameter part first and then handle the
 * flag, which is written and read under one key.
 */
#include "engine/VXSepparatorParameter.h"

#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

VXSepparatorParameter::VXSepparatorParameter() = default;

std::shared_ptr<VXSepparatorParameter> VXSepparatorParameter::parameterWithNameIsTab(std::string name, bool isTab) {
    auto p = makeSeparator<VXSepparatorParameter>(std::move(name));
    p->setRepresentsTab(isTab);
    return p;
}

void VXSepparatorParameter::encodeWithCoder(vx::KeyedArchiver& coder) const {
    VXParameter::encodeWithCoder(coder);
    coder.encodeBool(representsTab_, "_representsTab");
}

vx::Result<std::shared_ptr<VXSepparatorParameter>> VXSepparatorParameter::initWithCoder(vx::KeyedUnarchiver& coder) {
    return decodeParameter<VXSepparatorParameter>(coder);
}

std::shared_ptr<VXParameter> VXSepparatorParameter::makeEmpty() const {
    return std::make_shared<VXSepparatorParameter>();
}

void VXSepparatorParameter::copyFieldsInto(VXParameter& target) const {
    VXParameter::copyFieldsInto(target);
    // The cast is unchecked: the target must be a VXSepparatorParameter, which is what makeEmpty
    // creates.
    static_cast<VXSepparatorParameter&>(target).representsTab_ = representsTab_;
}

void VXSepparatorParameter::decodeFields(vx::KeyedUnarchiver& coder) {
    VXParameter::decodeFields(coder);
    representsTab_ = coder.decodeBool("_representsTab");
}
