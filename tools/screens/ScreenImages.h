#pragma once
// Pictures for the gallery and the benches: the shared photo, and a Qt
// image as the engine's working image (alpha first, then red, green and
// blue in 0..1).

#include "engine/VXImage.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <memory>

namespace vx::screens {

// The shared test photo when this checkout can see it, else a drawn landscape.
inline QImage screenPhoto() {
#ifdef QUENARA_TESTDATA
    QImage photo(QStringLiteral(QUENARA_TESTDATA "/coffee.png"));
    if (!photo.isNull()) return photo.convertToFormat(QImage::Format_RGB32);
#endif
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(200, 220, 235));
    p.fillRect(0, 0, 600, 260, sky);
    p.fillRect(0, 260, 600, 140, QColor(70, 110, 60));
    p.setBrush(QColor(250, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(450, 90), 40, 40);
    p.setBrush(QColor(90, 90, 100));
    p.drawPolygon(QPolygonF({QPointF(60, 260), QPointF(220, 90), QPointF(380, 260)}));
    return image;
}

inline std::shared_ptr<VXImage> vxImageFromQImage(const QImage& source) {
    const QImage q = source.convertToFormat(QImage::Format_RGB32);
    auto image = std::make_shared<VXImage>(q.width(), q.height());
    float* out = image->data();
    for (int y = 0; y < q.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < q.width(); ++x, out += 4) {
            out[0] = 1;
            out[1] = qRed(row[x]) / 255.0f;
            out[2] = qGreen(row[x]) / 255.0f;
            out[3] = qBlue(row[x]) / 255.0f;
        }
    }
    return image;
}

}  // namespace vx::screens
