/*
 * Lays out the curtain's child widgets from frames that a SplitCompareCore works out in y-up
 * coordinates. A new content view or size goes to the core, and the layout it hands back arrives
 * in apply, which converts it to Qt's y-down rectangles. The drag layer, made on demand, has the
 * core as its delegate, and apply keeps it on top with a mask that fits the line.
 */
#include "ui/canvas/overlays/VXSplitCompareView.h"

#include "ui/canvas/overlays/VXSplitDragView.h"
#include "ui/toolkit/VXView.h"

#include <QPropertyAnimation>
#include <QResizeEvent>

#include <cmath>

namespace vx::canvas {

VXSplitCompareView::VXSplitCompareView(QWidget* parent) : QWidget(parent) {
    clipping_ = new QWidget(this);
    separator_ = new ui::VXView(this);
    separator_->setBackgroundColor(QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f, 1.0f));
    separator_->setBorder(Qt::black, 1);
    separator_->setGeometry(0, 0, 0, 0);
    core_.setLayoutHandler([this](const SplitCompareCore::Layout& layout) { apply(layout); });
}

// Flips y within the parent: in a parent 100 high, a frame with y 20 and height 30 starts 100 - 20
// - 30 = 50 from the top.
QRect VXSplitCompareView::qtRect(const Rect& r, double parentHeight) {
    return QRect(int(std::lround(r.x())), int(std::lround(parentHeight - r.y() - r.height())),
                 int(std::lround(r.width())), int(std::lround(r.height())));
}

SplitCompareCore& VXSplitCompareView::core() {
    core_.setBounds({double(width()), double(height())});
    return core_;
}

VXSplitDragView* VXSplitCompareView::dragView() {
    if (!drag_) {
        drag_ = new VXSplitDragView(this);
        drag_->setDelegate(&core_);
        drag_->setGeometry(rect());
        // setDelegate has already cut a mask, but for the size before setGeometry, so it is cut
        // again.
        drag_->updateHitZone();
        drag_->raise();
        drag_->show();
    }
    return drag_;
}

void VXSplitCompareView::setBackgroundView(QWidget* view) {
    if (view == background_) return;
    if (background_) background_->setParent(nullptr);
    background_ = view;
    if (!view) return;
    view->setParent(this);
    view->stackUnder(clipping_);
    view->setGeometry(qtRect(core_.backgroundFrame(), height()));
    // Reparenting hides a widget, so show has to follow.
    view->show();
    core().layoutViews();
}

void VXSplitCompareView::setCompareView(QWidget* view) {
    if (view == compare_) return;
    if (compare_) compare_->setParent(nullptr);
    compare_ = view;
    if (!view) return;
    view->setParent(clipping_);
    view->lower();
    view->setGeometry(qtRect(core_.compareFrame(), clipping_->height()));
    view->show();
    dragView();
    core().layoutViews();
}

void VXSplitCompareView::apply(const SplitCompareCore::Layout& layout) {
    const double h = height();
    if (layout.clipping) clipping_->setGeometry(qtRect(*layout.clipping, h));
    if (layout.separator) {
        const QRect target = qtRect(*layout.separator, h);
        // A hidden curtain jumps straight to the target; the animation deletes itself when it
        // stops.
        if (layout.animateSeparator && isVisible()) {
            auto* animation = new QPropertyAnimation(separator_, "geometry", separator_);
            animation->setDuration(int(kSeparatorAnimationSeconds * 1000));
            animation->setStartValue(separator_->geometry());
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            separator_->setGeometry(target);
        }
    }
    // The compare view lives in the clipping window, so its flip uses that window's height, which
    // must be set by then.
    if (layout.compare && compare_) compare_->setGeometry(qtRect(*layout.compare, clipping_->height()));
    if (layout.background && background_) background_->setGeometry(qtRect(*layout.background, h));
    if (drag_) {
        drag_->setGeometry(rect());
        drag_->updateHitZone();
        drag_->raise();
    }
}

void VXSplitCompareView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    core_.setBounds({double(width()), double(height())});
}

}  // namespace vx::canvas
