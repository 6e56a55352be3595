/*
 * A line edit that paints its own frame and reports a finished edit through one action. Leaving
 * the field and pressing Return both lead to endEditing, which decides from the modified flag and
 * returnPressed_ whether the action runs.
 */
#include "ui/canvas/bars/VXSizeTextLabel.h"

#include <QKeyEvent>
#include <QPainter>

namespace vx::ui {

VXSizeTextLabel::VXSizeTextLabel(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Clicks give focus; Tab passes the field by.
    setFocusPolicy(Qt::ClickFocus);
    setAlignment(Qt::AlignCenter);
    QPalette pal = palette();
    // Keeps the fill drawn by paintEvent visible behind the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(230, 230, 230));
    setPalette(pal);
    setTextMargins(2, 1, 2, 1);
    connect(this, &QLineEdit::editingFinished, this, [this] { endEditing(); });
}

QColor VXSizeTextLabel::frameColor() { return QColor::fromRgbF(0.19607843137254902f, 0.19607843137254902f, 0.19607843137254902f); }
QColor VXSizeTextLabel::fillColor() { return QColor::fromRgbF(0.10980392156862745f, 0.10980392156862745f, 0.10980392156862745f); }

void VXSizeTextLabel::setStringValue(const QString& text) {
    setText(text);
    setModified(false);
}

void VXSizeTextLabel::focusInEvent(QFocusEvent* event) {
    if (!colorWasSet_) {
        // The caret takes the text's colour, once.
        QPalette pal = palette();
        // Halves the brightness for the selection background: 230 becomes 115.
        pal.setColor(QPalette::Highlight, pal.color(QPalette::Text).darker(200));
        setPalette(pal);
        colorWasSet_ = true;
    }
    QLineEdit::focusInEvent(event);
}

void VXSizeTextLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Set before the focus moves, because clearFocus can run endEditing at once. That clears
        // the flag, and the check below then does not run the action a second time.
        returnPressed_ = true;
        // Leaving the field ends editing; where that reports no end, end it here.
        if (hasFocus()) clearFocus();
        if (returnPressed_) endEditing();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void VXSizeTextLabel::endEditing() {
    const bool fire = isModified() || returnPressed_;
    // Both flags are cleared before the action, so an end of editing caused by the action itself
    // does not fire again.
    returnPressed_ = false;
    setModified(false);
    if (fire && action_) action_(this);
}

void VXSizeTextLabel::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLineEdit opens its own; a widget takes one
        // painter at a time.
        QPainter p(this);
        const QRectF r = rect();
        p.fillRect(r, frameColor());
        p.fillRect(QRectF(1, 1, r.width() - 2, r.height() - 2), fillColor());
    }
    QLineEdit::paintEvent(event);
}

}  // namespace vx::ui
