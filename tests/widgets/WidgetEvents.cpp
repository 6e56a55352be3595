/*
 * Builds Qt input events from model-space points and delivers them synchronously, so their effects
 * can be checked as soon as a call returns. The mouse calls share one helper, which converts the
 * point, stamps the event and sends it. Mouse, key and wheel calls draw their timestamps from one
 * clock that runs on across tests, and those that return a bool report whether the event was
 * accepted.
 */
#include "widgets/WidgetEvents.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

namespace vx::test {

namespace {
quint64 g_clock = 1000;

bool sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers) {
    const QPointF local = WidgetEvents::qtPoint(w, at);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent event(type, local, local, global, button, buttons, modifiers);
    // Moves come 16 ms after the previous event, presses and releases 60 ms. From a clock of 1000,
    // a click is pressed at 1060 and released at 1120.
    event.setTimestamp(WidgetEvents::nextTimestamp(type == QEvent::MouseMove ? 16 : 60));
    QCoreApplication::sendEvent(w, &event);
    return event.isAccepted();
}
}  // namespace

quint64 WidgetEvents::nextTimestamp(quint64 step) { return g_clock += step; }

// Flips y against the widget's current height: in a widget 36 high, model point (10, 6) becomes
// (10, 30). Model y 0 maps to 36, just below the last pixel row, so points should lie inside the
// edge.
QPointF WidgetEvents::qtPoint(const QWidget* widget, QPointF modelPoint) {
    return QPointF(modelPoint.x(), widget->height() - modelPoint.y());
}

bool WidgetEvents::press(QWidget* w, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    return sendMouse(w, QEvent::MouseButtonPress, at, button, button, modifiers);
}

// Sends the double-click event alone; a test that needs the whole sequence sends the first click
// and the final release itself.
bool WidgetEvents::doubleClickPress(QWidget* w, QPointF at, Qt::MouseButton button) {
    return sendMouse(w, QEvent::MouseButtonDblClick, at, button, button, Qt::NoModifier);
}

bool WidgetEvents::release(QWidget* w, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // includes its own button.
    return sendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

bool WidgetEvents::move(QWidget* w, QPointF at, Qt::MouseButtons buttons) {
    // A move has no button that caused it; for a drag, the held buttons are passed in buttons.
    return sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, buttons, Qt::NoModifier);
}

void WidgetEvents::click(QWidget* w, QPointF at, Qt::MouseButton button) {
    press(w, at, button);
    release(w, at, button);
}

bool WidgetEvents::key(QWidget* w, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, const QString* text) {
    // Without a text the event carries an empty string, so a widget that inserts typed characters
    // needs the text passed in.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text ? *text : QString(), autoRepeat);
    event.setTimestamp(nextTimestamp(30));
    QCoreApplication::sendEvent(w, &event);
    return event.isAccepted();
}

bool WidgetEvents::keyRelease(QWidget* w, int key, bool autoRepeat) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    event.setTimestamp(nextTimestamp(30));
    QCoreApplication::sendEvent(w, &event);
    return event.isAccepted();
}

void WidgetEvents::enter(QWidget* w, QPointF at) {
    const QPointF local = qtPoint(w, at);
    QEnterEvent event(local, local, w->mapToGlobal(local));
    QCoreApplication::sendEvent(w, &event);
}

void WidgetEvents::leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

bool WidgetEvents::wheel(QWidget* w, QPointF at, QPoint angleDelta) {
    const QPointF local = qtPoint(w, at);
    // There is no pixel delta and no scroll phase, as with an ordinary mouse wheel, where an angle
    // delta of 120 is one usual notch.
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(nextTimestamp(16));
    QCoreApplication::sendEvent(w, &event);
    return event.isAccepted();
}

}  // namespace vx::test
