#pragma once
// The highlight behind the slider's value text: its colour, or nothing when
// none is set. The slider view shows and hides it through its alpha.

#include "ui/toolkit/VXView.h"

#include <QColor>

namespace vx::ui {

class VXSliderColorView : public VXView {
public:
    explicit VXSliderColorView(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void drawRect(QPainter& painter) override;

private:
    QColor color_;
};

}  // namespace vx::ui
