#pragma once
// The before-and-after curtain: a background view filling the curtain (the
// after picture) and a compare view (the before picture) seen through a
// clipping window from the left edge to the split line, marked by a 4-pt
// separator that the user drags or double-clicks through the drag layer.
// A content view given to the curtain is its child; a view replaced by
// another is taken out (its parent becomes null) and is the owner's again.

#include "ui/canvas/overlays/SplitCompareCore.h"

#include <QPointer>
#include <QWidget>

namespace vx::ui {
class VXView;
}

namespace vx::canvas {

class VXSplitDragView;

class VXSplitCompareView : public QWidget {
public:
    static constexpr double kSeparatorAnimationSeconds = 0.2;

    explicit VXSplitCompareView(QWidget* parent = nullptr);

    // Synchronised with the widget's size first (a hidden widget gets its resize event only when shown).
    SplitCompareCore& core();
    double splitFactor() const { return core_.splitFactor(); }
    void setSplitFactor(double factor) { core().setSplitFactor(factor); }
    Rect boundingRect() const { return core_.boundingRect(); }
    void setBoundingRect(Rect rect, bool animateSeparator = false) { core().setBoundingRect(rect, animateSeparator); }
    void setDraggingCallback(std::function<void(bool)> callback) { core_.setDraggingCallback(std::move(callback)); }

    QWidget* backgroundView() const { return background_; }
    void setBackgroundView(QWidget* view);
    QWidget* compareView() const { return compare_; }
    void setCompareView(QWidget* view);

    QWidget* clippingView() const { return clipping_; }
    ui::VXView* separatorView() const { return separator_; }
    // Made on first use; a compare view asks for it.
    VXSplitDragView* dragView();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const SplitCompareCore::Layout& layout);
    static QRect qtRect(const Rect& r, double parentHeight);

    SplitCompareCore core_;
    QWidget* clipping_ = nullptr;
    ui::VXView* separator_ = nullptr;
    VXSplitDragView* drag_ = nullptr;
    QPointer<QWidget> background_;
    QPointer<QWidget> compare_;
};

}  // namespace vx::canvas
