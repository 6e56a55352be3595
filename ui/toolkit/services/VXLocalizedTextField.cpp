/*
 * Translates the key when it is set, with the comment held at that moment, so a later
 * setLocalizationComment leaves the shown text unchanged.
 */
#include "ui/toolkit/services/VXLocalizedTextField.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

VXLocalizedTextField::VXLocalizedTextField(QWidget* parent) : QLabel(parent) {}

void VXLocalizedTextField::setStringValue(const QString& key) {
    key_ = key;
    setText(vx::localized(key, comment_));
}

}  // namespace vx::ui
