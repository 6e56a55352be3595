#pragma once
// A transparent overlay the canvas shows over the photo while one particular
// parameter's slider moves, drawing what the parameter means geometrically.
// Only a zoom-blur radius has one; every other parameter has none.

#include "ui/toolkit/VXView.h"

#include <QPointF>
#include <QSizeF>

#include <memory>

class VXParameter;

namespace vx::ui {

class VXInformativeView : public VXView {
public:
    static constexpr const char* kZoomBlurRadiusIdentifier = "VXZoomBlurEffect_Radius";

    explicit VXInformativeView(QWidget* parent = nullptr);
    ~VXInformativeView() override;

    // The overlay for a parameter, or null when it has none.
    static std::unique_ptr<VXInformativeView> informativeViewForParameter(const std::shared_ptr<VXParameter>& parameter);

    const std::shared_ptr<VXParameter>& parameter() const { return parameter_; }
    void setParameter(std::shared_ptr<VXParameter> parameter) { parameter_ = std::move(parameter); }
    // Centre and size relative to the image, each in 0..1.
    virtual QPointF relativePosition() const { return {}; }
    virtual QSizeF relativeSize() const { return {}; }

private:
    std::shared_ptr<VXParameter> parameter_;
};

}  // namespace vx::ui
