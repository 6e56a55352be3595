/*
 * Adds a picture name to VXSepparatorParameter and hooks it into the copying and coding steps that
 * VXParameter lays down. The name has no setter: it comes from the second factory, from copying or
 * from decoding.
 */
#pragma once
// A separator drawn with a picture beside its title.

#include "engine/VXSepparatorParameter.h"

class VXPicWithTitleSeparatorParameter : public VXSepparatorParameter {
public:
    VXPicWithTitleSeparatorParameter();

    // Leaves the picture name empty.
    static std::shared_ptr<VXPicWithTitleSeparatorParameter> parameterWithNameIsTab(std::string name, bool isTab);
    // representsTab stays NO.
    static std::shared_ptr<VXPicWithTitleSeparatorParameter> parameterWithNamePictogramImageName(
        std::string name, std::string pictogramImageName);

    const std::string& pictogramImageName() const { return pictogramImageName_; }

    std::string className() const override { return "VXPicWithTitleSeparatorParameter"; }
    // This class first, the root last; the list is written out by hand, so a change of base class
    // has to be repeated here.
    std::vector<std::string> classHierarchy() const override {
        return {"VXPicWithTitleSeparatorParameter", "VXSepparatorParameter", "VXParameter"};
    }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXPicWithTitleSeparatorParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

protected:
    std::shared_ptr<VXParameter> makeEmpty() const override;
    void copyFieldsInto(VXParameter& target) const override;
    void decodeFields(vx::KeyedUnarchiver& coder) override;

private:
    std::string pictogramImageName_;
};
