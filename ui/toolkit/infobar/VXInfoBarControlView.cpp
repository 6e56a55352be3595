/*
 * Changes the value in two ways, a sideways drag on the caption and typing in the field, with
 * model_ working out the number and setValue() then sendLeftAction() passing it on. Focus in the
 * field opens an edit: model_ notes the present value and an event monitor starts to watch for
 * Escape or a press elsewhere. The edit ends in a commit or a cancel, and the monitor goes with
 * it.
 */
#include "ui/toolkit/infobar/VXInfoBarControlView.h"

#include "ui/toolkit/LocalEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace vx::ui {

VXInfoBarControlView::VXInfoBarControlView(QWidget* parent) : VXSliderControlView(parent) {
    field_->setReadOnly(false);
    // Edited only when clicked (never the window's first focus).
    field_->setFocusPolicy(Qt::ClickFocus);
    field_->setDelegate(this);
    field_->setAction([this] { onValueDidChange(); });
    resetCursorRects();
}

// Unhooks the field first, because its action captures this view. Override cursors stack for the
// whole application, so a scrub still running must take its own off.
VXInfoBarControlView::~VXInfoBarControlView() {
    field_->setDelegate(nullptr);
    field_->setAction(nullptr);
    if (model_.isScrubbing()) QGuiApplication::restoreOverrideCursor();
}

void VXInfoBarControlView::layoutSubviews() {
    VXSliderControlView::layoutSubviews();
    resetCursorRects();
}

void VXInfoBarControlView::resetCursorRects() {
    cursorRects_.clear();
    cursorRects_.add(captionFrame(), changeValueCursor_);
}

void VXInfoBarControlView::setChangeValueCursor(const QCursor& cursor) {
    changeValueCursor_ = cursor;
    resetCursorRects();
    // Replaces the cursor pushed at the press instead of pushing another, so the one restore at
    // release still balances.
    if (model_.isScrubbing()) QGuiApplication::changeOverrideCursor(cursor);
}

void VXInfoBarControlView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = modelPointFromQt(event->position());
    // A second press during a scrub is ignored; it would move the starting point and push a cursor
    // that no release takes off.
    if (!model_.isScrubbing() && event->button() == Qt::LeftButton && captionFrame().contains(p)) {
        model_.beginScrub(p);
        QGuiApplication::setOverrideCursor(changeValueCursor_);
    }
}

void VXInfoBarControlView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = modelPointFromQt(event->position());
    if (!model_.isScrubbing()) {
        resetCursorRects();
        cursorRects_.apply(*this, p);
        return;
    }
    setValue(model_.scrubTo(p));
    sendLeftAction();
}

void VXInfoBarControlView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!model_.isScrubbing()) return;
    model_.endScrub();
    QGuiApplication::restoreOverrideCursor();
}

void VXInfoBarControlView::fieldDidBecomeFirstResponder(VXInfoBarControlEditField* field) {
    model_.beginEdit();
    if (field == field_) startMonitorEvents();
}

void VXInfoBarControlView::startMonitorEvents() {
    // Focus coming back during an edit keeps the monitor already running.
    if (eventsMonitor_) return;
    const auto mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) | LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    QPointer<VXInfoBarControlView> self(this);
    eventsMonitor_ = std::make_unique<LocalEventMonitor>(mask, [self](QObject*, QEvent* event) {
        if (!self) return true;
        bool cancel = false;
        if (event->type() == QEvent::KeyPress) {
            cancel = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        } else if (auto* m = dynamic_cast<QMouseEvent*>(event)) {
            const QPoint local = self->mapFromGlobal(m->globalPosition().toPoint());
            cancel = !self->field_->geometry().contains(local);
        }
        if (cancel) {
            self->cancelEnteringValue();
            self->stopMonitorEvents();
        }
        // True lets the event go on to its target, so a click that cancels the edit still does its
        // own work.
        return true;
    });
}

void VXInfoBarControlView::cancelEnteringValue() {
    // sendLeftAction() is not called here: the old value comes back without the action.
    setValue(model_.cancelEdit());
    field_->clearFocus();
}

void VXInfoBarControlView::onValueDidChange() {
    // The monitor goes first, so a later Escape or click cannot cancel a value already committed.
    stopMonitorEvents();
    const std::optional<double> typed = model_.commitTyped(field_->text());
    if (!typed) {
        cancelEnteringValue();
        return;
    }
    setValue(*typed);
    sendLeftAction();
    // Waits until the Return key event is over. The field is the timer's context, so the call is
    // dropped if the field is destroyed first.
    QTimer::singleShot(0, field_, [f = field_] { f->clearFocus(); });
}

}  // namespace vx::ui
