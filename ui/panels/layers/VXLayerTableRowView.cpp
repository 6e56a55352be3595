/*
 * Draws a layer row's background and turns mouse events into the handlers set by the panel. A left
 * press reports a click at once, then waits in pressed_ to see whether movement turns it into a
 * drag. The row decides nothing about selection itself: it draws what setSelected was given.
 */
#include "ui/panels/layers/VXLayerTableRowView.h"

#include "ui/panels/layers/VXLayerTableCellView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace vx::ui {

VXLayerTableRowView::VXLayerTableRowView(QWidget* parent) : VXView(parent) {}

void VXLayerTableRowView::setCell(VXLayerTableCellView* cell) {
    cell_ = cell;
    if (cell_) {
        cell_->setParent(this);
        cell_->setGeometry(rect());
        cell_->show();
    }
}

void VXLayerTableRowView::setRowMenu(QMenu* menu) {
    // Deletion is deferred because the old menu may be the one whose action is being handled right
    // now.
    if (menu_ && menu_ != menu) menu_->deleteLater();
    menu_ = menu;
    // setParent without flags would clear the popup window type and embed the menu in the row, so
    // its own flags are passed along.
    if (menu_) menu_->setParent(this, menu_->windowFlags());
}

void VXLayerTableRowView::resizeEvent(QResizeEvent* event) {
    VXView::resizeEvent(event);
    if (cell_) cell_->setGeometry(rect());
}

void VXLayerTableRowView::drawRect(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (selected_) {
        painter.fillRect(rect(), selectionColor());
        painter.setPen(QPen(selectionFrameColor(), 1));
        // The half-pixel inset puts the 1-pixel pen on pixel centres, keeping the whole frame
        // inside the row.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(rect(), backgroundColor());
    if (drawsSeparator_) {
        painter.setPen(QPen(QColor(30, 30, 30), 1));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void VXLayerTableRowView::openMenu(QPoint global) {
    if (!menu_) return;
    if (menuHandler_)
        menuHandler_(menu_);
    else
        menu_->popup(global);
}

void VXLayerTableRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        openMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressAt_ = event->position().toPoint();
        if (click_) click_();
        return;
    }
    VXView::mousePressEvent(event);
}

void VXLayerTableRowView::mouseMoveEvent(QMouseEvent* event) {
    // Small jitters stay a click until the distance reaches Qt's drag threshold. pressed_ is
    // cleared before the handler runs, so one press starts at most one drag.
    if (pressed_ && (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        if (drag_) drag_();
        return;
    }
    VXView::mouseMoveEvent(event);
}

void VXLayerTableRowView::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    VXView::mouseReleaseEvent(event);
}

void VXLayerTableRowView::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->globalPos()); }

}  // namespace vx::ui
