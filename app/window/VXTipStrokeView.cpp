/*
 * Paints a dot and a band beside it, with skin images where they exist and plain shapes where they
 * don't. Two static functions work out the rectangles from sizes alone, and painting feeds them
 * the image sizes in widget units.
 */
#include "app/window/VXTipStrokeView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>

#include <cmath>

VXTipStrokeView::VXTipStrokeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF VXTipStrokeView::dotRect(QSizeF bounds, QSizeF dot) {
    // Rounded down to a whole unit: height 12 with a 7 x 7 dot gives 6 - 3.5 = 2.5, so y is 2.
    return {0, std::floor(bounds.height() * 0.5 - dot.height() * 0.5), dot.width(), dot.height()};
}

QRectF VXTipStrokeView::bandRect(QSizeF bounds, QSizeF dot, QSizeF band) {
    const QRectF d = dotRect(bounds, dot);
    // With that dot in a 240 x 12 view, a band 1 high starts at x 12, y 5 and is 228 wide.
    return {dot.width() + kGap, std::floor(d.center().y() - band.height() * 0.5),
            bounds.width() - dot.width() - kGap, band.height()};
}

void VXTipStrokeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    auto skins = vx::ui::SkinProvider::shared();
    const double scale = devicePixelRatioF();
    QImage dot = skins ? skins->image("paging", scale) : QImage();
    QImage band = skins ? skins->image("Shtrih", scale) : QImage();
    const QSizeF dotSize = dot.isNull() ? QSizeF(7, 7) : dot.size() / scale;
    const QSizeF bandSize = band.isNull() ? QSizeF(8, 1) : band.size() / scale;
    const QRectF d = dotRect(size(), dotSize);
    const QRectF b = bandRect(size(), dotSize, bandSize);
    if (dot.isNull()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 197, 73));
        p.drawEllipse(d);
    } else {
        p.drawImage(d, dot);
    }
    // A view no wider than the dot and gap has no room for a band.
    if (b.width() <= 0) return;
    // The band is tiled off screen, then drawn mirrored about its own centre line.
    QImage strip(QSize(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before drawing.
    strip.fill(Qt::transparent);
    {
        QPainter s(&strip);
        if (band.isNull()) s.fillRect(strip.rect(), QColor(255, 255, 255, 60));
        else s.fillRect(strip.rect(), QBrush(band));
    }
    p.drawImage(b, strip.mirrored(true, false));
}
