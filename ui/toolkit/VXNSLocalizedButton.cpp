/*
 * Localizes a button's tooltip, with the given text itself as the lookup key.
 */
#include "ui/toolkit/VXNSLocalizedButton.h"

#include "ui/toolkit/services/VXSLocalization.h"

namespace vx::ui {

void VXNSLocalizedButton::setLocalizedToolTip(const QString& text) {
    setToolTip(VXSLocalization::localizedStringForKey(text, text.toStdString()));
}

}  // namespace vx::ui
