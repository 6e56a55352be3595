#pragma once
// The title field of a preset cell: while editable it is as large as its text,
// and an empty text measures as "Test" so that the field keeps one line's height.

#include "ui/toolkit/text/VXTextField.h"

namespace vx::ui {

class VXPresetCellTextField : public VXTextField {
public:
    explicit VXPresetCellTextField(QWidget* parent = nullptr) : VXTextField(parent) {}
    QSize sizeHint() const override;
};

}  // namespace vx::ui
