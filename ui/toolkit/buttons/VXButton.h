#pragma once
// The panels' common image-and-title button: the services button with its
// title drawn at no offset.

#include "ui/toolkit/services/VXAbstractButton.h"

namespace vx::ui {

class VXButton : public VXAbstractButton {
public:
    explicit VXButton(QWidget* parent = nullptr);
    void commonInit() override;
};

}  // namespace vx::ui
