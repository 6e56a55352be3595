#pragma once
// Cursor rectangles: a view lists rectangles (model space) with the cursor each
// shows; on every pointer move the view asks which cursor applies. The last
// rectangle added wins where rectangles overlap, as later ones are added on top.

#include <QCursor>
#include <QRectF>

#include <optional>
#include <vector>

class QWidget;

namespace vx::ui {

class CursorRects {
public:
    void clear() { rects_.clear(); }
    void add(const QRectF& modelRect, const QCursor& cursor) { rects_.push_back({modelRect, cursor}); }
    bool empty() const { return rects_.empty(); }

    // The cursor for a point in model space, or nothing outside every rectangle.
    std::optional<QCursor> cursorAt(const QPointF& modelPoint) const;
    // Sets the widget's cursor for the point (its own default outside the rectangles).
    void apply(QWidget& widget, const QPointF& modelPoint) const;

private:
    struct Rect {
        QRectF rect;
        QCursor cursor;
    };
    std::vector<Rect> rects_;
};

}  // namespace vx::ui
