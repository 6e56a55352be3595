#include "ui/toolkit/backdrops/VXStretchImageView.h"

#include <QPainter>

namespace vx::ui {

VXStretchImageView::VXStretchImageView(QWidget* parent) : VXView(parent) {}

VXStretchImageView::VXStretchImageView(const QImage& image, QWidget* parent) : VXView(parent), image_(image) {
    const QSizeF s = QSizeF(image.size()) / image.devicePixelRatio();
    resize(s.toSize());
}

void VXStretchImageView::setImage(const QImage& image) {
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) return;
    image_ = image;
    update();
}

std::vector<VXStretchImageView::Piece> VXStretchImageView::pieces(QSizeF im, QRectF b, const Insets& in) {
    const double W = im.width(), H = im.height();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    const double l = in.left, r = in.right, t = in.top, bo = in.bottom;
    std::vector<Piece> out;
    // The far strips sit at the bounds' origin plus the size, which is the same
    // as the size alone only while the origin is zero.
    if (t != 0) out.push_back({{0, H - t, W, t}, {x, y + h - t, w, t}});
    if (r != 0) out.push_back({{W - r, 0, r, H}, {x + w - r, y, r, h}});
    if (l != 0) out.push_back({{0, 0, l, H}, {x, y, l, h}});
    if (bo != 0) out.push_back({{0, 0, W, bo}, {x, y, w, bo}});
    out.push_back({{l, bo, W - l - r, H - t - bo}, {x + l, y + bo, w - l - r, h - t - bo}});
    return out;
}

void VXStretchImageView::drawRect(QPainter& painter) {
    if (image_.isNull()) return;
    const double dpr = image_.devicePixelRatio();
    const QSizeF size = QSizeF(image_.size()) / dpr;
    for (const Piece& piece : pieces(size, QRectF(0, 0, width(), height()), insets_)) {
        // Image y-up to image pixels y-down, view model space to Qt.
        const QRectF from(piece.from.x() * dpr, (size.height() - piece.from.bottom()) * dpr, piece.from.width() * dpr,
                          piece.from.height() * dpr);
        painter.drawImage(qtRectFromModel(piece.into), image_, from);
    }
}

}  // namespace vx::ui
