/*
 * Fills a line edit with the localized text for a key, looked up when the value is set.
 */
#include "ui/toolkit/VXTextField.h"

#include "ui/toolkit/services/VXSLocalization.h"

namespace vx::ui {

VXTextField::VXTextField(QWidget* parent) : QLineEdit(parent) {}

void VXTextField::setStringValue(const QString& key) {
    setText(VXSLocalization::localizedStringForKey(key, kComment));
}

}  // namespace vx::ui
