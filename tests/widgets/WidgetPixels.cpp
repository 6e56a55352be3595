/*
 * Paints a widget into an image and reads single pixels from it by points with y up.
 */
#include "widgets/WidgetPixels.h"

#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace vx::test {

QImage WidgetPixels::grab(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    // The widget's own window background is not among the render flags, so places nothing paints
    // stay transparent.
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor WidgetPixels::at(const QImage& grabbed, QPointF modelPoint) {
    const int x = int(std::floor(modelPoint.x()));
    // In an image 36 high, y 0.5 reads row 35, the bottom one. A point at y 36 gives row -1 and so
    // an invalid colour.
    const int y = grabbed.height() - 1 - int(std::floor(modelPoint.y()));
    if (x < 0 || y < 0 || x >= grabbed.width() || y >= grabbed.height()) return {};
    return grabbed.pixelColor(x, y);
}

bool WidgetPixels::near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace vx::test
