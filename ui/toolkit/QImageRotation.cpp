/*
 * Draws an image turned about its centre onto a new transparent canvas sized for the angle. Null
 * images and whole turns come back unchanged.
 */
#include "ui/toolkit/QImageRotation.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vx::ui {

QImage QImageRotation::imageRotated(const QImage& image, float degrees) {
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90; the size tests below therefore
    // name both signs.
    const float a = float(std::fmod(double(degrees), 360.0));
    if (a == 0 || image.isNull()) return image;
    const QSizeF size = image.deviceIndependentSize();
    const double w = size.width(), h = size.height();
    QSizeF turned;
    if (a == -270 || a == -90 || a == 90 || a == 270)
        turned = QSizeF(h, w);
    else if (a == 180 || a == -180)
        turned = QSizeF(w, h);
    else
        turned = QSizeF(std::max(w, h) + 20, std::max(w, h) + 20);
    const double dpr = image.devicePixelRatio();
    // Sizes are worked out in logical units and scaled to pixels here: 150 by 100 at ratio 2,
    // turned by 90, gives 200 by 300 pixels.
    QImage result(QSize(int(std::lround(turned.width() * dpr)), int(std::lround(turned.height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(dpr);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(turned.width() / 2, turned.height() / 2);
    // Counter-clockwise on screen is a negative angle in Qt's y-down space.
    painter.rotate(-double(a));
    painter.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
    painter.end();
    return result;
}

}  // namespace vx::ui
