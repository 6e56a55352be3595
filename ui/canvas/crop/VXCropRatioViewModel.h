#pragma once
// The state of one crop popover (guides or ratio) without widgets: its items,
// where each button sits, which buttons are pushed, and what a press does.
// The popover controller shows it; tests drive it directly.
//
// Button frames are in the buttons view's flipped space (y grows downwards,
// rows laid out from the top), as that view is flipped.

#include "ui/canvas/crop/VXCropRatioItem.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VXCropDescription;

namespace vx::ui {

class VXCropRatioViewModel {
public:
    enum ViewType : std::int32_t { GuidesView = 0, RatioView = 1 };
    using SelectionHandler = std::function<void(const std::shared_ptr<VXCropRatioItem>&)>;

    static constexpr double kGap = 5;

    VXCropRatioViewModel(std::int32_t cropViewType, std::int64_t maxColumnCount);

    std::int32_t cropViewType() const { return cropViewType_; }
    std::int64_t maxColumnCount() const { return maxColumnCount_; }
    void setMaxColumnCount(std::int64_t count) { maxColumnCount_ = count; }
    const SelectionHandler& cropRatioSelectionHandler() const { return handler_; }
    void setCropRatioSelectionHandler(SelectionHandler handler) { handler_ = std::move(handler); }
    // Asked to close the popover (without animation) before a press is handled.
    void setDismissHandler(std::function<void()> handler) { dismiss_ = std::move(handler); }
    // Told after any change of the pushed states.
    void setPushedChangedHandler(std::function<void()> handler) { pushedChanged_ = std::move(handler); }

    // The item list of the type; made once, on first use (the buttons are made once).
    const std::vector<std::shared_ptr<VXCropRatioItem>>& items();
    QSizeF itemSize() const;
    // The frames of fillButtonsView, one per item in list order. A column
    // count below 1 is taken as 1.
    std::vector<QRectF> buttonFrames();
    // The popover view's size for the buttons view placed at margin:
    // the buttons' extent (truncated) plus the margin on the far sides.
    QSizeF viewSizeForMargin(QPointF margin);

    bool isPushed(std::size_t index) const { return index < pushed_.size() && pushed_[index]; }
    void setPushed(std::size_t index, bool pushed);
    void selectItemAccordingToCropDescription(const VXCropDescription* description);
    // The first pushed item, null when none.
    std::shared_ptr<VXCropRatioItem> selectedItem() const;
    // A press on the item's button: dismiss, reselect by its description, tell the handler.
    void buttonPressed(std::size_t index);

private:
    std::int32_t cropViewType_;
    std::int64_t maxColumnCount_;
    SelectionHandler handler_;
    std::function<void()> dismiss_;
    std::function<void()> pushedChanged_;
    std::vector<std::shared_ptr<VXCropRatioItem>> items_;
    std::vector<bool> pushed_;
};

}  // namespace vx::ui
