/*
 * An action made from a localization key and a shortcut; the text is looked up when the key is
 * set, not when shown.
 */
#include "ui/toolkit/VXMenuItem.h"

#include "ui/toolkit/services/VXSLocalization.h"

namespace vx::ui {

VXMenuItem::VXMenuItem(const QString& titleKey, const QKeySequence& keyEquivalent, QObject* parent)
    : QAction(parent) {
    setLocalizedTitle(titleKey);
    setShortcut(keyEquivalent);
}

void VXMenuItem::setLocalizedTitle(const QString& key) {
    setText(VXSLocalization::localizedStringForKey(key, kComment));
}

}  // namespace vx::ui
