#pragma once
// Pixel spot checks in model space: a widget is grabbed (at scale 1) and read at
// a point given with y up from its bottom edge. No golden images: fonts and
// antialiasing differ between machines, spot colours do not.

#include <QColor>
#include <QImage>
#include <QPointF>

class QWidget;

namespace vx::test {

class WidgetPixels {
public:
    static QImage grab(QWidget* widget);
    // The colour of the pixel that covers the model point.
    static QColor at(const QImage& grabbed, QPointF modelPoint);
    static QColor at(QWidget* widget, QPointF modelPoint) { return at(grab(widget), modelPoint); }
    // Whether two colours differ by at most tolerance in each channel.
    static bool near(const QColor& a, const QColor& b, int tolerance = 2);
};

}  // namespace vx::test
