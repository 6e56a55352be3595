/*
 * Strokes the tick positions from VXSliderDrawing as one path, after turning each from y-up model
 * space into widget coordinates.
 */
#include "ui/toolkit/slider/VXSliderGradeView.h"

#include "ui/toolkit/slider/VXSliderDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace vx::ui {

VXSliderGradeView::VXSliderGradeView(QWidget* parent) : VXView(parent) {
    // Clicks on the marks must reach the slider view, which does the hit-testing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSliderGradeView::drawRect(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    QPainterPath path;
    for (const auto& tick : VXSliderDrawing::ticks(modelBounds())) {
        // A one-point line covers the column right of its x.
        const QPointF a = qtPointFromModel({tick.x + 0.5, double(tick.y0)});
        const QPointF b = qtPointFromModel({tick.x + 0.5, double(tick.y1)});
        path.moveTo(a);
        path.lineTo(b);
    }
    // One stroke for the whole path; save and restore keep the pen and hint from leaking.
    p.drawPath(path);
    p.restore();
}

}  // namespace vx::ui
