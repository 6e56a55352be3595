#pragma once
// The slider's nine tick marks: the ends and the quarters inset by 2 points,
// the centre at full height, one-point black lines without antialiasing.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXSliderGradeView : public VXView {
public:
    explicit VXSliderGradeView(QWidget* parent = nullptr);

protected:
    void drawRect(QPainter& painter) override;
};

}  // namespace vx::ui
