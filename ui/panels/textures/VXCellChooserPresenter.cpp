/*
 * Brings a cell's button into view before its chooser opens. scrollToButtonThen works out the
 * scroll position with scrollTargetY and animates the scroll bar, while a delayed main-queue call
 * starts the follow-up. showPopover is separate, and callers run it from that follow-up so that
 * the popover is placed against a button at rest.
 */
#include "ui/panels/textures/VXCellChooserPresenter.h"

#include "platform/DispatchQueue.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace vx::ui {

// The top edge is tested first, so it wins when the view is too short for both margins. With 400
// points visible from 0, a button at 380 of height 100 gives 380 + 100 + 50 - 400 = 130.
double VXCellChooserPresenter::scrollTargetY(const QRectF& vis, const QRectF& r) {
    if (vis.y() > r.y() - kMargin) return r.y() - kMargin;
    if (r.y() + r.height() + kMargin > vis.y() + vis.height()) return r.y() + r.height() + kMargin - vis.height();
    return vis.y();
}

void VXCellChooserPresenter::scrollToButtonThen(QWidget* button, std::function<void()> then) {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = button ? button->parentWidget() : nullptr; w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    if (area && area->viewport() && area->viewport()->isAncestorOf(button)) {
        QScrollBar* bar = area->verticalScrollBar();
        const QPointF origin = button->mapTo(area->viewport(), QPoint(0, 0));
        // mapTo gives a viewport position, so the bar's value is added to get document
        // coordinates.
        const QRectF r(origin.x(), origin.y() + bar->value(), button->width(), button->height());
        const QRectF vis(0, bar->value(), area->viewport()->width(), area->viewport()->height());
        const int target = qRound(scrollTargetY(vis, r));
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(int(kDuration * 1000));
        animation->setStartValue(bar->value());
        // A button near the top gives a negative target, such as 8 - 50 = -42, which stops at the
        // bar's minimum.
        animation->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // A null button leaves the guard null, so the follow-up is dropped.
    QPointer<QWidget> guard(button);
    DispatchQueue::main()->after(kDuration, [guard, then = std::move(then)] {
        if (guard && then) then();
    });
}

void VXCellChooserPresenter::showPopover(QWidget* view, QWidget* button, std::function<void()> closeHandler) {
    VXPopoverManager::sharedManager().showPopoverView(view, button, kPopoverPosition, QPointF(0, kPopoverOffset),
                                                      std::move(closeHandler));
}

}  // namespace vx::ui
