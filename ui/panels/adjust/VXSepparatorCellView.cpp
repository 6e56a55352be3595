/*
 * Paints a separator row in one pass: two stacked one-point lines, broken around the title if
 * there is one. Positions are worked out y up and flipped to Qt's y down when painted.
 */
#include "ui/panels/adjust/VXSepparatorCellView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vx::ui {

std::unique_ptr<VXSepparatorCellView> VXSepparatorCellView::makeCell() {
    auto cell = std::make_unique<VXSepparatorCellView>();
    cell->resize(100, kCellHeight);
    return cell;
}

VXSepparatorCellView::VXSepparatorCellView(QWidget* parent) : VXCellView(parent), font_(QStringLiteral("Roboto")) {
    font_.setPixelSize(13);
    resize(100, kCellHeight);
}

QColor VXSepparatorCellView::titleColor() const {
    QColor c(194, 194, 194);
    c.setAlphaF(enabled() ? 1.0f : 0.6f);
    return c;
}

QSizeF VXSepparatorCellView::titleSize(double w) const {
    // The huge height leaves the width as the one limit, so a long title wraps and is not cut.
    return QFontMetricsF(font_).boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, title_).size();
}

void VXSepparatorCellView::drawRect(QPainter& painter) {
    // Drawn in the cell's y-up space: the lines at L and L - 1.
    const double bw = width(), bh = height(), by = 0;
    const double w = bw - 9;
    const double L = std::floor(12 + by);
    const double g = std::floor(w * 0.03);
    // A 1-point line without antialiasing: the pixel row just above the model level y.
    auto line = [&](const QColor& color, double x0, double x1, double y) {
        // A wide title can leave no room beside it; that side then gets no line.
        if (x1 <= x0) return;
        painter.fillRect(QRectF(std::floor(x0), bh - 1 - y, std::floor(x1 - x0), 1), color);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (title_.isEmpty()) {
        line(darkLineColor(), 10, 9 + w, L);
        line(lightLineColor(), 10, 9 + w, L - 1);
        painter.restore();
        return;
    }
    const QSizeF t = titleSize(w);
    // At width 260 a title 51 wide starts at 9 + (251 - 51) / 2 = 109. With a gap of 7 the lines
    // run from 10 to 102 and from 167 to 260.
    const double x0 = 9 + (w - t.width()) / 2;
    const double ty = L - t.height() / 2 + 3;
    line(darkLineColor(), 10, x0 - g, L);
    line(darkLineColor(), x0 + t.width() + g, 9 + w, L);
    line(lightLineColor(), 10, x0 - g, L - 1);
    line(lightLineColor(), x0 + t.width() + g, 9 + w, L - 1);
    painter.setFont(font_);
    const QRectF box(x0, bh - ty - t.height(), t.width(), t.height());
    // The dark copy, half a point off, must come first so that the title covers it.
    painter.setPen(QColor(0, 0, 0, 200));
    painter.drawText(box.translated(0.5, 0.5), Qt::AlignCenter, title_);
    painter.setPen(titleColor());
    painter.drawText(box, Qt::AlignCenter, title_);
    painter.restore();
}

}  // namespace vx::ui
