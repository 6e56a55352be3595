/*
 * Keeps the button's title, tag and check mark in step with one selected action of an attached
 * menu. A press shows the menu, a chosen item comes back through the triggered signal, and the
 * menu's hiding releases the pushed look.
 */
#include "ui/toolkit/buttons/VXPopUpButton.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace vx::ui {

VXPopUpButton::VXPopUpButton(QWidget* parent) : VXButton(parent) {}

qint64 VXPopUpButton::tagOf(const QAction* item) { return item ? item->data().toLongLong() : 0; }

void VXPopUpButton::setPopUpMenu(QMenu* menu) {
    // The old menu's connections must go first, or its items would still reach this button.
    disconnect(triggered_);
    disconnect(hidden_);
    menu_ = menu;
    if (!menu) return;
    triggered_ = connect(menu, &QMenu::triggered, this, [this](QAction* a) { onPopUpMenuItem(a); });
    hidden_ = connect(menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
}

void VXPopUpButton::awakeWithMenu(QMenu* menu) {
    setPopUpMenu(menu);
    if (menu && !menu->actions().isEmpty()) setSelectedItem(menu->actions().first());
}

void VXPopUpButton::setSelectedItem(QAction* item) {
    if (item == selected_) return;
    if (selected_) selected_->setChecked(false);
    selected_ = item;
    // Clearing the selection keeps the last tag and title.
    if (!item) return;
    item->setCheckable(true);
    item->setChecked(true);
    selectedTag_ = tagOf(item);
    setTitle(item->text());
}

QAction* VXPopUpButton::itemWithTag(qint64 tag) const {
    if (!menu_) return nullptr;
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && tagOf(a) == tag) return a;
    return nullptr;
}

void VXPopUpButton::selectItemWithTag(qint64 tag) {
    if (QAction* a = itemWithTag(tag)) setSelectedItem(a);
}

void VXPopUpButton::onPopUpMenuItem(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    // QMenu also emits triggered for submenu actions; this check admits the menu's direct items
    // only.
    if (!item || !menu_ || !menu_->actions().contains(item)) return;
    setSelectedItem(item);
    sendAction();
}

void VXPopUpButton::menuDidClose() { setPushed(false); }

void VXPopUpButton::mousePressEvent(QMouseEvent* event) {
    if (!buttonEnabled() || !rect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    // The base class handles the press before the menu opens; menuDidClose later ends the pushed
    // state.
    VXButton::mousePressEvent(event);
    if (menu_) menu_->popup(mapToGlobal(QPoint(0, 0)), itemWithTag(selectedTag_));
}

}  // namespace vx::ui
