#pragma once
// The zoom-blur radius overlay: a black circle centred on the image whose size
// follows the radius.

#include "ui/toolkit/VXInformativeView.h"

namespace vx::ui {

class VXZoomBlurInfoView final : public VXInformativeView {
public:
    explicit VXZoomBlurInfoView(QWidget* parent = nullptr) : VXInformativeView(parent) {}
    QPointF relativePosition() const override { return {0.5, 0.5}; }
    // (s, s) with s = (value + 50) / 200.
    QSizeF relativeSize() const override;
    // The stroked circle's square in model space of bounds b.
    static QRectF circleRect(const QRectF& b);

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
