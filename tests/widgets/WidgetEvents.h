#pragma once
// Synthetic input for widget tests. Every event is sent with
// QCoreApplication::sendEvent, so application event filters (the local event
// monitors) see it as they see real input, and carries a fresh timestamp (the
// monitors tell repeats of one event apart from new events by it). Positions
// are in the widget's model space: origin bottom-left, y up.

#include <QPointF>
#include <QString>
#include <Qt>

class QWidget;

namespace vx::test {

class WidgetEvents {
public:
    static QPointF qtPoint(const QWidget* widget, QPointF modelPoint);

    static bool press(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static bool doubleClickPress(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton);
    static bool release(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static bool move(QWidget* w, QPointF at, Qt::MouseButtons buttons = Qt::NoButton);
    static void click(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton);
    static bool key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
                    const QString* text = nullptr);
    static bool keyRelease(QWidget* w, int key, bool autoRepeat = false);
    static void enter(QWidget* w, QPointF at);
    static void leave(QWidget* w);
    static bool wheel(QWidget* w, QPointF at, QPoint angleDelta);

    // Milliseconds since the harness started, advanced by every event sent.
    static quint64 nextTimestamp(quint64 step = 1);
};

}  // namespace vx::test
