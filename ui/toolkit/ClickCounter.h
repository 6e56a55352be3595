#pragma once
// The click count of a press, as the original events carried it: 1 for a
// single press, 2 for the second of a double click, 3 and more for further
// quick presses of the same button near the same place. Qt reports only the
// double click, so later counts come from timestamps against the system's
// double-click interval. A release carries the count of its press.

#include <QPointF>
#include <Qt>

class QMouseEvent;

namespace vx::ui {

class ClickCounter {
public:
    // Call with every press and double-click event; returns its count.
    int press(const QMouseEvent& event);
    int press(Qt::MouseButton button, quint64 timestamp, QPointF globalPosition, bool qtDoubleClick);
    // The count of the last press (what a release reports).
    int clickCount() const { return count_; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    Qt::MouseButton button_ = Qt::NoButton;
    quint64 timestamp_ = 0;
    QPointF position_;
};

}  // namespace vx::ui
