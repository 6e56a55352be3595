/*
 * Turns Qt's drag events into questions for the delegate: entering asks whether the URLs may be
 * dropped, and the drop asks it to act on them. Both paths refuse first when there is no delegate
 * or the data holds no URLs. Accepting or ignoring the event carries the answer back to the drag.
 */
#include "ui/toolkit/VXTrashView.h"

#include "platform/qt/QtLocalization.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace vx::ui {

VXTrashView::VXTrashView(QWidget* parent) : VXView(parent) { setAcceptDrops(true); }

bool VXTrashView::carriesAcceptedType(const QMimeData* data) { return data && data->hasUrls(); }

Qt::DropAction VXTrashView::draggingEntered(const QMimeData* data) {
    if (!delegate_ || !carriesAcceptedType(data)) return Qt::IgnoreAction;
    return delegate_->trashViewShouldTrashInfo(this, {data->urls()}) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool VXTrashView::performDragOperation(const QMimeData* data) {
    if (!delegate_ || !carriesAcceptedType(data)) return false;
    return delegate_->trashViewPerformDragOperation(this, {data->urls()});
}

void VXTrashView::dragEnterEvent(QDragEnterEvent* event) {
    const Qt::DropAction action = draggingEntered(event->mimeData());
    // The delegate's yes is not enough: a source that offers only copying has no move bit in its
    // possible actions, so its drag is refused as well.
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void VXTrashView::dragMoveEvent(QDragMoveEvent* event) {
    // Accepted at enter: the answer holds for the whole drag.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void VXTrashView::dropEvent(QDropEvent* event) {
    if (performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VXTrashView::drawRect(QPainter& painter) {
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, vx::localized(kPrompt, kPrompt));
}

}  // namespace vx::ui
