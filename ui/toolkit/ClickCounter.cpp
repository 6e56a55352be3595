/*
 * Turns separate presses into a running count by comparing each press with the one stored before
 * it, then storing it in turn.
 */
#include "ui/toolkit/ClickCounter.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QStyleHints>

namespace vx::ui {

int ClickCounter::press(const QMouseEvent& event) {
    return press(event.button(), event.timestamp(), event.globalPosition(),
                 event.type() == QEvent::MouseButtonDblClick);
}

int ClickCounter::press(Qt::MouseButton button, quint64 timestamp, QPointF globalPosition, bool qtDoubleClick) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const quint64 interval = hints ? quint64(hints->mouseDoubleClickInterval()) : 400;
    const double distance = hints ? hints->mouseDoubleClickDistance() : 5;
    const bool continues = count_ > 0 && button == button_ && timestamp >= timestamp_ &&
                           timestamp - timestamp_ <= interval &&
                           QLineF(globalPosition, position_).length() <= distance;
    // A press Qt reports as a double click counts at least 2, even straight after reset(). In a
    // quick run the third press arrives as a plain one and continues from 2 to 3.
    if (qtDoubleClick)
        count_ = continues ? std::max(2, count_ + 1) : 2;
    else
        count_ = continues ? count_ + 1 : 1;
    button_ = button;
    timestamp_ = timestamp;
    position_ = globalPosition;
    return count_;
}

}  // namespace vx::ui
