/*
 * Runs the text through the lookup once, when set, and stores the result.
 */
#include "ui/toolkit/buttons/VXNSLocalizedButton.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

void VXNSLocalizedButton::setLocalizedToolTip(const QString& text) {
    setToolTip(vx::localized(text, text.toStdString()));
}

}  // namespace vx::ui
