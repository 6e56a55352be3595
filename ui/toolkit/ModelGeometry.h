#pragma once
// Geometry in the program's own coordinates: origin at the bottom left, y up
// (every model, controller and layout formula uses them). Qt's widgets are y
// down; a view converts once, where it paints or receives an event, with these.

#include <QPointF>
#include <QRectF>

namespace vx::ui {

class ModelGeometry {
public:
    // The same rectangle seen from the other axis convention inside a container
    // of the given height; applying it twice gives the rectangle back.
    static QRectF flipRect(const QRectF& rect, double containerHeight) {
        return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
    }
    static QPointF flipPoint(const QPointF& point, double containerHeight) {
        return QPointF(point.x(), containerHeight - point.y());
    }
};

}  // namespace vx::ui
