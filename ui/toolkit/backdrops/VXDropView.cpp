/*
 * Composes the popover panel as seven columns side by side, each a vertical three-part strip of
 * top, fill and bottom. Three of the columns can carry a tongue at either end, chosen by the flag
 * bits. The picture is built off screen at 1x or 2x from the shared provider's images, and
 * drawRect composes it anew at each paint. The mouse handlers take the presses and releases that
 * must stop here.
 */
#include "ui/toolkit/backdrops/VXDropView.h"

#include "ui/toolkit/QImageRotation.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cmath>

namespace vx::ui {

VXDropView::VXDropView(QWidget* parent) : VXView(parent) {}

const QString& VXDropView::backgroundImageName() {
    // Painting reads the name through here too, so the first paint settles the default. Setting an
    // empty name later leads back to it.
    if (backgroundImageName_.isEmpty()) backgroundImageName_ = kDefaultBackgroundImageName;
    return backgroundImageName_;
}

namespace {

QSizeF pointSize(const QImage& image) { return image.isNull() ? QSizeF() : image.deviceIndependentSize(); }

// A strip of the column's width filled with the edge image as a repeating pattern.
QImage tiledFill(const QImage& piece, double width, double scale) {
    const QSizeF size = pointSize(piece);
    if (piece.isNull() || width <= 0) return {};
    QImage fill(QSize(int(std::ceil(width * scale)), int(std::ceil(size.height() * scale))),
                QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    // Set before the painter is made, so that the tiles are placed in points while the canvas is
    // sized in pixels.
    fill.setDevicePixelRatio(scale);
    QPainter p(&fill);
    // Tiles start at the left edge and the last one is clipped: a 10-point tile in a width of 25
    // lands at 0, 10 and 20.
    for (double x = 0; x < width; x += size.width()) p.drawImage(QPointF(x, 0), piece);
    p.end();
    return fill;
}

}  // namespace

QImage VXDropView::composedImage(QSizeF size, std::uint64_t flag, const QString& name, double scale) {
    // The right-edge tongue is a top tongue on the picture built on its side, then turned.
    const bool sideways = flag == kTongueOnRightCenter;
    const std::uint64_t bits = sideways ? kTongueOnTopCenter : flag;
    // For a turned panel the sides are swapped, so 300 by 200 is built as 200 by 300 and is 300 by
    // 200 again after the quarter turn.
    const double W = sideways ? size.height() : size.width();
    const double H = sideways ? size.width() : size.height();
    if (W <= 0 || H <= 0) return {};

    QImage image(QSize(int(std::ceil(W * scale)), int(std::ceil(H * scale))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    auto skins = SkinProvider::shared();
    auto part = [&](const char* suffix) {
        return skins ? skins->image((name + "_" + suffix).toStdString(), scale) : QImage();
    };
    const QImage topLeft = part("top_left"), top = part("top"), tongueTop = part("tongue_top"),
                 topRight = part("top_right"), left = part("left"), center = part("center"), right = part("right"),
                 bottomLeft = part("bottom_left"), bottom = part("bottom"), tongueBottom = part("tongue_bottom"),
                 bottomRight = part("bottom_right");

    const double t = pointSize(tongueTop).width(), c = pointSize(topLeft).width();
    // The two gaps share what three tongue columns and two corners leave: a width of 200 with
    // tongues of 20 and corners of 10 gives gaps of 60. The top-left width stands for both
    // corners, so the columns add up to the width only if the right corner is equally wide.
    const double s = std::floor((W - 3 * t - 2 * c) / 2);
    struct Column {
        double width;
        QImage top, fill, bottom;
    };
    auto topFill = [&](double w) { return tiledFill(top, w, scale); };
    auto bottomFill = [&](double w) { return tiledFill(bottom, w, scale); };
    // A tongue column keeps its width when its bit is clear and gets plain edge tiles instead, so
    // changing the flag does not shift the other columns.
    auto tongueColumn = [&](std::uint64_t topBit, std::uint64_t bottomBit) {
        return Column{t, (bits & topBit) ? tongueTop : topFill(t), center, (bits & bottomBit) ? tongueBottom : bottomFill(t)};
    };
    const std::array<Column, 7> columns = {
        Column{pointSize(topLeft).width(), topLeft, left, bottomLeft},
        tongueColumn(kTongueOnTopLeft, kTongueOnBottomLeft),
        Column{s, topFill(s), center, bottomFill(s)},
        tongueColumn(kTongueOnTopCenter, kTongueOnBottomCenter),
        Column{s, topFill(s), center, bottomFill(s)},
        tongueColumn(kTongueOnTopRight, kTongueOnBottomRight),
        Column{pointSize(topRight).width(), topRight, right, bottomRight},
    };
    {
        // This block ends the painter before the image is replaced by its rotated copy or
        // returned.
        QPainter p(&image);
        double x = 0;
        for (const Column& column : columns) {
            // In a narrow panel the gap can be zero or negative; such a column is skipped and does
            // not move x back.
            if (column.width > 0) ThreePartDrawing::draw(p, QRectF(x, 0, column.width, H), column.top, column.fill, column.bottom, true);
            x += std::max(0.0, column.width);
        }
    }
    if (sideways) {
        image = QImageRotation::imageRotated(image, -90.0f);
        image.setDevicePixelRatio(scale);
    }
    return image;
}

void VXDropView::drawRect(QPainter& painter) {
    const QRectF bounds(0, 0, width(), height());
    // A ratio of 1.25 composes at 1x and 1.5 at 2x; drawing into the bounds then fits the picture
    // to the view.
    const QImage picture = composedImage(bounds.size(), tonguePositionFlag_, backgroundImageName(),
                                         devicePixelRatioF() >= 1.5 ? 2.0 : 1.0);
    if (picture.isNull()) return;
    painter.drawImage(bounds, picture);
}

void VXDropView::mousePressEvent(QMouseEvent* event) {
    // Left and right presses stop at the background.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) event->accept();
    else VXView::mousePressEvent(event);
}

// A right release, unlike a right press, goes on to the base view.
void VXDropView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) event->accept();
    else VXView::mouseReleaseEvent(event);
}

}  // namespace vx::ui
