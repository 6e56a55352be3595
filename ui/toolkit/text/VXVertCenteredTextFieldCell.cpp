/*
 * Centres a line vertically: bounds 30 high and a line of 17 give 6.5, floored to a top of 6.
 * Editing returns the bounds unchanged.
 */
#include "ui/toolkit/text/VXVertCenteredTextFieldCell.h"

#include <cmath>

namespace vx::ui {

QRectF VXVertCenteredTextFieldCell::drawingRectForBounds(QRectF bounds, QRectF r, float lineHeight,
                                                         bool editingOrSelecting) {
    if (editingOrSelecting) return bounds;
    r.setHeight(r.height() + 2);
    r.moveTop(std::floor((bounds.height() - double(lineHeight)) * 0.5));
    return r;
}

}  // namespace vx::ui
