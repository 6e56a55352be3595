/*
 * Passes a string key through localization and puts the result in the line edit.
 */
#include "ui/toolkit/text/VXTextField.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

VXTextField::VXTextField(QWidget* parent) : QLineEdit(parent) {}

void VXTextField::setStringValue(const QString& key) { setText(vx::localized(key, kComment)); }

}  // namespace vx::ui
