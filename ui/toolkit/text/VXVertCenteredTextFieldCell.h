#pragma once
// Where a one-line text is drawn in a taller field: centred vertically, and
// the editor sits in the same rectangle (what is edited stays where it was drawn).

#include <QRectF>

namespace vx::ui {

class VXVertCenteredTextFieldCell {
public:
    // bounds and systemRect in the field's model space; lineHeight of the font.
    static QRectF drawingRectForBounds(QRectF bounds, QRectF systemRect, float lineHeight, bool editingOrSelecting);
};

}  // namespace vx::ui
