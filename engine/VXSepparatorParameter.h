#pragma once
// A header entry of a parameter list: a title (its name) and no value. Its
// identifier is empty and its numbers are all 0, so it is never modified and
// never found by an identifier.

#include "engine/VXParameter.h"

class VXSepparatorParameter : public VXParameter {
public:
    VXSepparatorParameter();

    // representsTab: the separator starts a tab of the parameter list.
    static std::shared_ptr<VXSepparatorParameter> parameterWithNameIsTab(std::string name, bool isTab);

    bool representsTab() const { return representsTab_; }

    std::string className() const override { return "VXSepparatorParameter"; }
    std::vector<std::string> classHierarchy() const override { return {"VXSepparatorParameter", "VXParameter"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXSepparatorParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

protected:
    template <class T>
    static std::shared_ptr<T> makeSeparator(std::string name) {
        return makeParameter<T>(std::move(name), 0, 0, 0, std::string());
    }
    void setRepresentsTab(bool v) { representsTab_ = v; }
    std::shared_ptr<VXParameter> makeEmpty() const override;
    void copyFieldsInto(VXParameter& target) const override;
    void decodeFields(vx::KeyedUnarchiver& coder) override;

private:
    bool representsTab_ = false;
};
