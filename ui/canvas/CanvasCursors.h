#pragma once
// The canvas's cursors: the system's arrow and hands, and cursors made from
// our own cursor images turned by an angle ("leftright_cursor" for the crop
// frame's edges and corners, "gr_rotate_icon" for turning the gradient
// handle). The hot spot of a turned image is its centre unless one is given.

#include "ui/canvas/VXImageViewDelegate.h"

#include <QCursor>

namespace vx::canvas {

class CanvasCursors {
public:
    // Radians, counter-clockwise: 0 points left and right, pi/2 up and down.
    static QCursor leftRightCursor(double radians);
    static QCursor rotationCursor(double radians);
    static QCursor cursorFor(const CanvasCursor& cursor);
    // The image of a turned cursor, at the screen's scale (null without artwork).
    static QPixmap turnedImage(const std::string& name, double radians, double scale);
};

}  // namespace vx::canvas
