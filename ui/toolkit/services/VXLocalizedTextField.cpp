#include "ui/toolkit/services/VXLocalizedTextField.h"

#include "ui/toolkit/services/VXSLocalization.h"

namespace vx::ui {

VXLocalizedTextField::VXLocalizedTextField(QWidget* parent) : QLabel(parent) {}

void VXLocalizedTextField::setStringValue(const QString& key) {
    key_ = key;
    setText(VXSLocalization::localizedStringForKey(key, comment_));
}

}  // namespace vx::ui
