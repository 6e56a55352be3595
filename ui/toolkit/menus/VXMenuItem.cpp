/*
 * Translates the key before it becomes the action's text, and sets the shortcut as given; the key
 * is not kept.
 */
#include "ui/toolkit/menus/VXMenuItem.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

VXMenuItem::VXMenuItem(const QString& titleKey, const QKeySequence& keyEquivalent, QObject* parent)
    : QAction(parent) {
    setLocalizedTitle(titleKey);
    setShortcut(keyEquivalent);
}

void VXMenuItem::setLocalizedTitle(const QString& key) { setText(vx::localized(key, kComment)); }

}  // namespace vx::ui
