/*
 * Shows the translation of a stored key and switches the label font's underline as the pointer
 * enters, leaves or presses. Keeping key_ lets each switch translate from the key rather than from
 * the shown text.
 */
#include "ui/toolkit/text/VXUnderlinedTextField.h"

#include "platform/qt/QtLocalization.h"

#include <QMouseEvent>

namespace vx::ui {

VXUnderlinedTextField::VXUnderlinedTextField(QWidget* parent) : QLabel(parent) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
}

void VXUnderlinedTextField::setStringValue(const QString& key, bool underlined) {
    key_ = key;
    const QString shown = key.isNull() ? QString() : vx::localized(key, key.toStdString());
    QFont f = font();
    f.setUnderline(underlined);  // over the whole shown text, whatever its length
    setFont(f);
    setText(shown);
}

void VXUnderlinedTextField::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    setStringValue(key_, true);
}

void VXUnderlinedTextField::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    setStringValue(key_, false);
}

void VXUnderlinedTextField::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!mouseDownHandler_) return;
    // The handler runs first, so a key it sets is the one shown afterwards; it must leave this
    // label alive.
    mouseDownHandler_();
    setStringValue(key_, false);
}

}  // namespace vx::ui
