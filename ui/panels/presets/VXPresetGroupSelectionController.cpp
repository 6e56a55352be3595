/*
 * Builds a grid of picture buttons and reports the chosen one through a callback. The images fix
 * the grid: fillGroupsView makes one button per image and stores the image's index in the button's
 * "tag" property, which buttonPressed later reads back. The buttons themselves hold the selection
 * as their pushed state, and setSelectedIndex swaps their pictures to match.
 */
#include "ui/panels/presets/VXPresetGroupSelectionController.h"

#include "ui/toolkit/VXColors.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QPainter>

#include <cmath>

namespace vx::ui {

std::unique_ptr<VXPresetGroupSelectionController>
VXPresetGroupSelectionController::presetGroupSelectionControllerWithCallback(Callback callback) {
    return std::make_unique<VXPresetGroupSelectionController>(std::move(callback));
}

VXPresetGroupSelectionController::VXPresetGroupSelectionController(Callback callback, QWidget* parent)
    : QWidget(parent), callback_(std::move(callback)) {
    groupsView_ = new QWidget(this);
    fillGroupsView();
}

void VXPresetGroupSelectionController::setImages(std::vector<QImage> images) {
    // Later calls are ignored once a non-empty list is in; an empty list leaves the panel open for
    // another try.
    if (!images_.empty()) return;  // set once
    images_ = std::move(images);
    fillGroupsView();
}

// Row 0 has to be the top row while y grows upwards, so the row number is flipped. With 6 images
// of 30 × 20 a cell is 32 × 22 and there are 2 rows: index 0 lands at (0, 27), index 5 (row 1,
// column 1) at (37, 0).
QRectF VXPresetGroupSelectionController::cellFrame(int index, int count, QSizeF lastImage) {
    const double w = lastImage.width() + 2, h = lastImage.height() + 2;
    const int rows = (count - 1) / kColumns + 1;
    const int row = index / kColumns, column = index % kColumns;
    return QRectF(column * (w + kSpacing), (rows - 1 - row) * (h + kSpacing), w, h);
}

void VXPresetGroupSelectionController::fillGroupsView() {
    // Runs from the constructor too, before there are images; images_.back() below needs at least
    // one.
    if (!groupsView_ || images_.empty()) return;
    for (QWidget* child : groupsView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    buttons_.clear();
    const int count = int(images_.size());
    const QSizeF last = images_.back().deviceIndependentSize();
    const int rows = (count - 1) / kColumns + 1;
    // Every cell counts one spacing and the surplus one is taken off: 6 images of 30 × 20 give 4 ·
    // 37 - 5 = 143 by 2 · 27 - 5 = 49.
    groupsView_->resize(int(std::ceil(std::min(count, kColumns) * (last.width() + 2 + kSpacing) - kSpacing)),
                        int(std::ceil(rows * (last.height() + 2 + kSpacing) - kSpacing)));
    for (int i = 0; i < count; ++i) {
        auto* b = new VXButton(groupsView_);
        b->setBehavior(VXAbstractButton::Momentary);
        b->setProperty("tag", i);
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(&VXPresetGroupSelectionController::buttonPressed));
        b->setPictogram(normalStateImageWithImage(images_[std::size_t(i)]));
        // The button's frame in y-up space, placed through the view's helper.
        b->setModelFrame(cellFrame(i, count, last));
        b->show();
        buttons_.push_back(b);
    }
}

std::int64_t VXPresetGroupSelectionController::selectedIndex() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->pushed()) return std::int64_t(i);
    return kNotFound;
}

void VXPresetGroupSelectionController::setSelectedIndex(std::int64_t index) {
    // Visits every button, so at most one stays pushed; an index that matches none, such as
    // kNotFound, clears the selection.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const bool on = std::int64_t(i) == index;
        buttons_[i]->setPushed(on);
        buttons_[i]->setPictogram(on ? pushedStateImageWithImage(images_[i]) : normalStateImageWithImage(images_[i]));
    }
}

void VXPresetGroupSelectionController::buttonPressed(VXAbstractButton* sender) {
    dismiss();
    if (callback_ && sender) callback_(sender->property("tag").toLongLong(), true);
}

void VXPresetGroupSelectionController::closeButtonPressed(VXAbstractButton*) {
    if (callback_) callback_(selectedIndex(), true);
    dismiss();
}

void VXPresetGroupSelectionController::dismiss() {
    if (dismissHandler_)
        dismissHandler_();
    else
        VXPopoverManager::sharedManager().dismissPopover();
}

// Sizes are in points, the buffer in pixels: a 60 × 40 pixel image at ratio 2 is 30 × 20 points,
// grows to 32 × 22 and gets a 64 × 44 buffer. The ratio is set before painting, so offset (1, 1)
// means points.
QImage VXPresetGroupSelectionController::imageWithImage(const QImage& image, const QColor& background) {
    const double scale = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize() + QSizeF(2, 2);
    QImage out(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(background);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPointF(1, 1), image);
    return out;
}

QImage VXPresetGroupSelectionController::normalStateImageWithImage(const QImage& image) {
    return imageWithImage(image, Qt::transparent);
}

QImage VXPresetGroupSelectionController::pushedStateImageWithImage(const QImage& image) {
    return imageWithImage(image, VXColors::VXOrangeColor());
}

}  // namespace vx::ui
