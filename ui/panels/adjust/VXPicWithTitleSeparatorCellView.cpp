/*
 * Paints a pictogram and title as one centred group, using the base class for the font, colour and
 * title measurement. Without a pictogram name or a title the row stays blank.
 */
#include "ui/panels/adjust/VXPicWithTitleSeparatorCellView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>

#include <cmath>

namespace vx::ui {

std::unique_ptr<VXPicWithTitleSeparatorCellView> VXPicWithTitleSeparatorCellView::makeCell() {
    auto cell = std::make_unique<VXPicWithTitleSeparatorCellView>();
    cell->resize(100, kCellHeight);
    return cell;
}

VXPicWithTitleSeparatorCellView::VXPicWithTitleSeparatorCellView(QWidget* parent) : VXSepparatorCellView(parent) {
    resize(100, kCellHeight);
}

void VXPicWithTitleSeparatorCellView::drawRect(QPainter& painter) {
    if (pictogramImageName_.isEmpty() || title().isEmpty()) return;
    auto skins = SkinProvider::shared();
    const QImage image = skins ? skins->image(pictogramImageName_.toStdString()) : QImage();
    const QSizeF is = skins ? skins->sizeOf(pictogramImageName_.toStdString()) : QSizeF();
    const double iw = is.isValid() ? is.width() : 0, ih = is.isValid() ? is.height() : 0;
    const double w = width() - 9, bh = height();
    const QSizeF t = titleSize(w);
    // Centres picture, 5-point gap and title right of a 9-point inset. At width 100, a picture 16
    // wide and a title 40 wide leave 91 - 61 = 30, so x is 9 + 15 = 24.
    const double x = 9 + std::floor(w - (iw + 5 + t.width())) / 2;
    if (!image.isNull()) painter.drawImage(QRectF(x, bh - 4 - ih, iw, ih), image);
    // Measured y up and flipped when drawn; the text's middle lies 3 points above the picture's.
    const QRectF text(x + iw + 5, 7 + (ih - t.height()) / 2, t.width(), t.height());
    painter.setFont(font());
    painter.setPen(titleColor());
    painter.drawText(QRectF(text.x(), bh - text.y() - text.height(), text.width(), text.height()), Qt::AlignCenter,
                     title());
}

}  // namespace vx::ui
