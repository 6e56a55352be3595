/*
 * Holds a popover's items, which of them are pushed, and the layout of their buttons, without any
 * widget. The items and their flags are created together on the first items() call. Marking items
 * from a description only notifies the pushed handler, while a press also dismisses the popover
 * and runs the selection handler.
 */
#include "ui/canvas/crop/VXCropRatioViewModel.h"

#include "engine/VXCropDescription.h"

#include <algorithm>
#include <cmath>

namespace vx::ui {

VXCropRatioViewModel::VXCropRatioViewModel(std::int32_t cropViewType, std::int64_t maxColumnCount)
    : cropViewType_(cropViewType), maxColumnCount_(maxColumnCount) {}

const std::vector<std::shared_ptr<VXCropRatioItem>>& VXCropRatioViewModel::items() {
    // The flags get the same length as the list here, so code that indexes them calls items()
    // first.
    if (items_.empty()) {
        items_ = cropViewType_ == RatioView ? VXCropRatioItem::itemsForRatioPopover()
                                            : VXCropRatioItem::itemsForGuidesPopover();
        pushed_.assign(items_.size(), false);
    }
    return items_;
}

QSizeF VXCropRatioViewModel::itemSize() const { return cropViewType_ == RatioView ? QSizeF(67, 65) : QSizeF(100, 85); }

std::vector<QRectF> VXCropRatioViewModel::buttonFrames() {
    // At least one column, since the index is divided by this number.
    const std::int64_t columns = std::max<std::int64_t>(1, maxColumnCount_);
    const QSizeF size = itemSize();
    std::vector<QRectF> frames;
    double row = 0;
    for (std::size_t i = 0; i < items().size(); ++i) {
        const std::int64_t column = std::int64_t(i) % columns;
        frames.emplace_back(QPointF((size.width() + kGap) * double(column), row), size);
        // The row advances only after a full one. In three ratio columns, item 4 lands in column 1
        // of the second row, at (67 + kGap, 65 + kGap).
        if (column == columns - 1) row += size.height() + kGap;
    }
    return frames;
}

// The margin counts on both sides: the two guides in one row with a margin of 10 need a height of
// 85 + 20 = 105.
QSizeF VXCropRatioViewModel::viewSizeForMargin(QPointF margin) {
    double right = 0, bottom = 0;
    for (const QRectF& f : buttonFrames()) {
        right = std::max(right, std::trunc(f.x() + f.width()));
        bottom = std::max(bottom, std::trunc(f.y() + f.height()));
    }
    return {right + 2 * margin.x(), bottom + 2 * margin.y()};
}

// Changes this flag alone; other pushed items stay pushed. An index past the end is ignored
// without a notification.
void VXCropRatioViewModel::setPushed(std::size_t index, bool pushed) {
    items();
    if (index >= pushed_.size()) return;
    pushed_[index] = pushed;
    if (pushedChanged_) pushedChanged_();
}

// Rewrites each flag, so the old choice is dropped and possibly none remains. A null description
// is compared as a default one.
void VXCropRatioViewModel::selectItemAccordingToCropDescription(const VXCropDescription* description) {
    const VXCropDescription empty;
    const VXCropDescription& d = description ? *description : empty;
    const auto& list = items();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const VXCropDescription& mine = *list[i]->cropDescription();
        pushed_[i] = cropViewType_ == RatioView ? VXCropDescription::cropRatio(mine.aspectRatio(), d.aspectRatio())
                                                : mine.guidesType() == d.guidesType();
    }
    // Told once, after the loop, so the listener never sees a half-updated selection.
    if (pushedChanged_) pushedChanged_();
}

// The first pushed item wins. Items are not built here, so before the first items() call the
// result is null.
std::shared_ptr<VXCropRatioItem> VXCropRatioViewModel::selectedItem() const {
    for (std::size_t i = 0; i < pushed_.size(); ++i)
        if (pushed_[i]) return items_[i];
    return nullptr;
}

void VXCropRatioViewModel::buttonPressed(std::size_t index) {
    if (index >= items().size()) return;
    // The handler may replace this popover's state; keep the item.
    const std::shared_ptr<VXCropRatioItem> item = items_[index];
    // The popover closes first and the flags are updated next, so the selection handler runs last
    // and sees the finished state.
    if (dismiss_) dismiss_();
    selectItemAccordingToCropDescription(item->cropDescription().get());
    if (handler_) handler_(item);
}

}  // namespace vx::ui
