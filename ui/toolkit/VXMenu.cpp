/*
 * A menu whose title is given as a localization key and stored as the looked-up text.
 */
#include "ui/toolkit/VXMenu.h"

#include "ui/toolkit/services/VXSLocalization.h"

namespace vx::ui {

VXMenu::VXMenu(const QString& titleKey, QWidget* parent) : QMenu(parent) { setLocalizedTitle(titleKey); }

void VXMenu::setLocalizedTitle(const QString& key) {
    setTitle(VXSLocalization::localizedStringForKey(key, kComment));
}

}  // namespace vx::ui
