/*
 * Translates the key before it becomes the menu's title; the key itself is not kept.
 */
#include "ui/toolkit/menus/VXMenu.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

VXMenu::VXMenu(const QString& titleKey, QWidget* parent) : QMenu(parent) { setLocalizedTitle(titleKey); }

void VXMenu::setLocalizedTitle(const QString& key) { setTitle(vx::localized(key, kComment)); }

}  // namespace vx::ui
