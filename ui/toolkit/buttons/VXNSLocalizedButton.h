#pragma once
// A plain push button whose tool tip is localized (the text is its own key).

#include <QPushButton>

namespace vx::ui {

class VXNSLocalizedButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QWidget::setToolTip is not virtual: the localizing setter is our own.
    void setLocalizedToolTip(const QString& text);
};

}  // namespace vx::ui
