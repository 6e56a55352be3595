#pragma once
// An image turned by an angle in degrees, counter-clockwise for positive
// angles as seen on screen. Whole turns give the image itself; quarter turns
// swap width and height; other angles give a square of max(w, h) + 20 with the
// turned image centred.

#include <QImage>

namespace vx::ui {

class QImageRotation {
public:
    static QImage imageRotated(const QImage& image, float degrees);
};

}  // namespace vx::ui
