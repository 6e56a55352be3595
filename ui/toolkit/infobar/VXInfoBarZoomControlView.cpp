/*
 * Offers preset zooms in a menu built once: the button pops it up, and a chosen action brings its
 * number to zoomMenuItemDidClick(), which clamps it, sets it and sends the action.
 */
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"

#include "ui/toolkit/buttons/VXButton.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace vx::ui {

VXInfoBarZoomControlView::VXInfoBarZoomControlView(QWidget* parent) : VXInfoBarControlView(parent) {}

// The menu has no parent widget, so it is deleted here.
VXInfoBarZoomControlView::~VXInfoBarZoomControlView() { delete menu_; }

QMenu* VXInfoBarZoomControlView::zoomMenu() {
    if (menu_) return menu_;
    menu_ = new QMenu;
    const QStringList titles = model().zoomMenuTitles();
    const auto zooms = VXInfoBarValueModel::predefinedZooms();
    for (size_t i = 0; i < zooms.size(); ++i) {
        QAction* a = menu_->addAction(titles[int(i)]);
        // The number travels with the action, so a choice does not depend on parsing the title.
        a->setData(zooms[i]);
        QObject::connect(a, &QAction::triggered, this, [this, a] { zoomMenuItemDidClick(a); });
    }
    return menu_;
}

void VXInfoBarZoomControlView::zoomMenuItemDidClick(QAction* item) {
    if (!item) return;
    setValue(model().zoomChoice(item->data().toInt()));
    sendLeftAction();
}

void VXInfoBarZoomControlView::buttonPressed() {
    QMenu* menu = zoomMenu();
    const QRectF button = modelRectFromQt(QRectF(dropdownButton()->geometry()));
    const QPointF at = qtPointFromModel(VXInfoBarValueModel::zoomMenuOrigin(button.topLeft()));
    // popup() returns at once and the choice arrives later through triggered. Passing the first
    // action puts that item, not the menu's corner, at the point.
    menu->popup(mapToGlobal(at.toPoint()), menu->actions().value(0));
}

}  // namespace vx::ui
