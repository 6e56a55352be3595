#include "ui/toolkit/buttons/VXButton.h"

namespace vx::ui {

VXButton::VXButton(QWidget* parent) : VXAbstractButton(parent) {
    // The base constructor ran its own set-up; ours adds the offset on top.
    commonInit();
}

void VXButton::commonInit() {
    VXAbstractButton::commonInit();
    setTextOffset(QPointF(0, 0));
}

}  // namespace vx::ui
