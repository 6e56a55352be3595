#pragma once
// The two accent colours of the selection states.

#include <QColor>

namespace vx::ui {

class VXColors {
public:
    static QColor VXOrangeColor() { return QColor::fromRgbF(1.0f, 197.0f / 255, 73.0f / 255, 1.0f); }
    static QColor VXDarkGrayColor() { return QColor::fromRgbF(37.0f / 255, 37.0f / 255, 37.0f / 255, 1.0f); }
};

}  // namespace vx::ui
