/*
 * Searches the rectangles from the newest back to the oldest, and touches a widget's cursor only
 * when the answer calls for a change.
 */
#include "ui/toolkit/CursorRects.h"

#include <QWidget>

namespace vx::ui {

std::optional<QCursor> CursorRects::cursorAt(const QPointF& modelPoint) const {
    for (auto it = rects_.rbegin(); it != rects_.rend(); ++it) {
        const QRectF& r = it->rect;
        // Half-open like the original rectangles: the far edges belong to the neighbour.
        if (modelPoint.x() >= r.left() && modelPoint.x() < r.right() && modelPoint.y() >= r.top() &&
            modelPoint.y() < r.bottom())
            return it->cursor;
    }
    return std::nullopt;
}

void CursorRects::apply(QWidget& widget, const QPointF& modelPoint) const {
    if (auto cursor = cursorAt(modelPoint)) {
        // Bitmap cursors share one shape value whatever their picture, so an equal shape proves
        // nothing for them and they are set again.
        if (widget.cursor().shape() != cursor->shape() || cursor->shape() == Qt::BitmapCursor)
            widget.setCursor(*cursor);
    } else if (widget.testAttribute(Qt::WA_SetCursor)) {
        widget.unsetCursor();
    }
}

}  // namespace vx::ui
