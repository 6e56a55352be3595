/*
 * Reports focus to the delegate and turns Return, or Enter on the keypad, into the stored action.
 */
#include "ui/toolkit/infobar/VXInfoBarControlEditField.h"

#include <QKeyEvent>
#include <QTimer>

namespace vx::ui {

VXInfoBarControlEditField::VXInfoBarControlEditField(QWidget* parent) : QLineEdit(parent) {}

void VXInfoBarControlEditField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A delegate that has been destroyed reads as null here, and an object that is not a Delegate
    // fails the cast; both are skipped.
    if (auto* delegate = dynamic_cast<Delegate*>(delegate_.data())) delegate->fieldDidBecomeFirstResponder(this);
    // The press that focused the field would undo a selection made now.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void VXInfoBarControlEditField::keyPressEvent(QKeyEvent* event) {
    // With no action set, the key goes on to QLineEdit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && action_) {
        action_();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vx::ui
