#pragma once
// The favourite star of preset rows and grid items, drawn in code: an outline
// while off, filled in the accent colour while on.

#include <QImage>

namespace vx::ui {

class VXPresetStar {
public:
    static QImage image(bool on, int points, double scale);
};

}  // namespace vx::ui
