/*
 * Reuses the group header but puts an icon where the check box would be.
 */
#include "ui/panels/adjust/VXOutlineHeaderWithIcon.h"

#include "ui/toolkit/buttons/VXButton.h"

#include <QLabel>
#include <QPixmap>

namespace vx::ui {

std::unique_ptr<VXOutlineHeaderWithIcon> VXOutlineHeaderWithIcon::makeCell() {
    return std::make_unique<VXOutlineHeaderWithIcon>();
}

VXOutlineHeaderWithIcon::VXOutlineHeaderWithIcon(QWidget* parent) : VXOutlineHeaderView(parent) {
    iconImageView_ = new QLabel(this);
    iconImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setShowsRightItem(false);
    // The zero alpha makes showsRightItem() false; hiding the widget also keeps it from taking
    // clicks.
    stateButton()->hide();
    layoutHeader();
}

void VXOutlineHeaderWithIcon::setIconImage(const QImage& image) {
    iconImage_ = image;
    iconImageView_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    // The base constructor coloured the title with its own checked(), as overrides are not yet in
    // force there; this applies the override.
    updateTextColor();
}

void VXOutlineHeaderWithIcon::resizeEvent(QResizeEvent* event) {
    VXOutlineHeaderView::resizeEvent(event);
    // At 260 by 30 the icon lands at (230, 6).
    if (iconImageView_) iconImageView_->setGeometry(width() - 30, (height() - 18) / 2, 18, 18);
}

}  // namespace vx::ui
