#pragma once
// The brush cursor: a circle of the mask brush's diameter with its softness
// ring, a plus (painting) or minus (erasing) in the middle of brushes wider
// than 20 points, or the left-right arrows while a brush control is being
// adjusted. Also cursors made from our cursor images turned by an angle.
//
// The image functions draw in points at the given scale (device pixel ratio),
// with the picture's y axis pointing up as the drawing rules are stated; the
// returned image is the usual y-down QImage.

#include <QCursor>
#include <QImage>
#include <QString>

namespace vx::ui {

class BrushCursor {
public:
    // diameter in points; softness 0..100. The hot spot is the centre.
    static QImage brushCursorImage(double diameter, double softness, bool erase, bool showsAdjustArrows,
                                   double scale = 1.0);
    static QCursor brushCursorWithDiameter(double diameter, double softness, bool erase, bool showsAdjustArrows);

    // The named image turned counter-clockwise by the angle about its centre,
    // on a canvas of the image's own size (a null image for an unknown name).
    static QImage rotatedImage(const QString& imageName, double radians, double scale = 1.0);
    // An unknown name gives the arrow cursor.
    static QCursor cursorWithImageName(const QString& imageName, double radians);
    static QCursor leftRightCursor(double radians) { return cursorWithImageName("leftright_cursor", radians); }
    static QCursor rotationCursor(double radians) { return cursorWithImageName("gr_rotate_icon", radians); }

    // The scale cursors are drawn at on this screen (1 or 2).
    static double screenScale();
};

}  // namespace vx::ui
