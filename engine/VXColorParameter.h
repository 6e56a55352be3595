#pragma once
// A parameter that carries a colour; the parameter cell shows a colour button
// for it. The colour is neither copied nor archived.

#include "engine/VXParameter.h"

#include <mutex>

class VXColorParameter : public VXParameter {
public:
    VXColorParameter();

    static std::shared_ptr<VXColorParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                               float defaultValue, std::string identifier);
    static std::shared_ptr<VXColorParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                               float defaultValue, std::string identifier,
                                                               std::vector<VXColor> gradientColors);

    // Read and written whole from any thread.
    VXColor representedColor() const;
    void setRepresentedColor(VXColor color);

    std::string className() const override { return "VXColorParameter"; }
    std::vector<std::string> classHierarchy() const override { return {"VXColorParameter", "VXParameter"}; }
    static vx::Result<std::shared_ptr<VXColorParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

protected:
    std::shared_ptr<VXParameter> makeEmpty() const override;

private:
    mutable std::mutex colorMutex_;
    VXColor representedColor_;
};
