/*
 * Lays out one momentary button per title side by side and keeps one index as the selection, shown
 * by that button's pushed state. New image names or tooltips delete the buttons and rebuild them
 * from the stored lists. A click comes back through selectionChanged, which moves the selection
 * and then sends the control's own action. cells_ and frames_ run in parallel, so they must be
 * cleared and filled together.
 */
#include "ui/toolkit/buttons/VXSegmentedControl.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <algorithm>

namespace vx::ui {

VXSegmentedControl::VXSegmentedControl(const std::vector<std::string>& imageNames, const QStringList& titles,
                                       QWidget* parent)
    : VXControl(parent) {
    setImageNames(imageNames, titles);
    setCanChangeIndex(true);
}

QColor VXSegmentedControl::selectedFontColor() {
    // Stored above 1 in the original; clamped so the colour stays plain RGB.
    return QColor::fromRgbF(std::min(1.0f, 292 / 255.0f), 194 / 255.0f, 0, 1);
}

void VXSegmentedControl::setImageNames(const std::vector<std::string>& imageNames, const QStringList& titles) {
    titles_ = titles;
    imageNames_ = imageNames;
    adjustSegments();
}

void VXSegmentedControl::setTooltips(const QStringList& tooltips) {
    tooltips_ = tooltips;
    adjustSegments();
}

void VXSegmentedControl::adjustSegments() {
    for (VXButton* b : cells_) delete b;
    cells_.clear();
    frames_.clear();
    double x = 0;
    const auto provider = SkinProvider::shared();
    for (int i = 0; i < titles_.size(); ++i) {
        // Segment i takes entries 2i and 2i + 1, so segment 1 reads entries 2 and 3; an entry
        // beyond the list becomes an empty name.
        const size_t n = size_t(2 * i);
        const std::string normal = n < imageNames_.size() ? imageNames_[n] : std::string();
        const std::string pushed = n + 1 < imageNames_.size() ? imageNames_[n + 1] : std::string();
        QSizeF size = provider->sizeOf(normal);
        if (!size.isValid()) size = QSizeF(0, 0);
        auto* b = new VXButton(this);
        b->setImageNames(normal, pushed);
        b->setBehavior(VXAbstractButton::Momentary);
        b->setTitle(titles_[i]);
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(&VXSegmentedControl::selectionChanged));
        b->setSelectedFontColor(selectedFontColor());
        if (i < tooltips_.size()) b->setToolTipText(tooltips_[i]);
        frames_.push_back(QRectF(x, 0, size.width(), size.height()));
        b->setModelFrame(frames_.back());
        b->setPushed(i == selected_);
        b->show();
        x += size.width();
        cells_.push_back(b);
    }
    // Clearing the flag gets the next call past its equality check, so the targets are set on the
    // new buttons and the gate ends open.
    canChangeIndex_ = false;
    setCanChangeIndex(true);
}

void VXSegmentedControl::layoutSubviews() {
    VXControl::layoutSubviews();
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->setModelFrame(frames_[i]);
}

// Sends no action; that is left to selectionChanged, so a selection made in code stays silent.
void VXSegmentedControl::setSelectedSegmentIndex(qint64 index) {
    if (!canChangeIndex_ || index < 0 || index >= qint64(cells_.size())) return;
    selected_ = index;
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->setPushed(qint64(i) == index);
}

void VXSegmentedControl::setCanChangeIndex(bool can) {
    if (can == canChangeIndex_) return;
    canChangeIndex_ = can;
    for (VXButton* b : cells_) b->setTarget(can ? this : nullptr);
}

void VXSegmentedControl::setControlEnabled(bool enabled) {
    for (VXButton* b : cells_) b->setButtonEnabled(enabled);
}

void VXSegmentedControl::sizeToFit() {
    if (cells_.empty()) return;
    // The right edge of the last frame is the sum of all widths: segments of 30, 40 and 30 give
    // 100. The height is the last segment's.
    const QRectF last = frames_.back();
    const QRectF f = modelFrame();
    setModelFrame(QRectF(f.x(), f.y(), last.right(), last.height()));
}

void VXSegmentedControl::selectionChanged(VXAbstractButton* sender) {
    const auto it = std::find(cells_.begin(), cells_.end(), sender);
    if (it == cells_.end()) return;
    // The index moves before the action goes out, so the receiver reads the new selection.
    setSelectedSegmentIndex(it - cells_.begin());
    sendAction();
}

}  // namespace vx::ui
