#pragma once
// A button that pops up its own menu at its top-left corner with the selected
// item under the pointer. Items are QActions whose data() is their tag (an
// integer); the button keeps the selected item, its tag and its title, and
// sends its own action when an item of its menu is chosen.

#include "ui/toolkit/buttons/VXButton.h"

#include <QPointer>

class QAction;
class QMenu;

namespace vx::ui {

class VXPopUpButton : public VXButton {
public:
    explicit VXPopUpButton(QWidget* parent = nullptr);

    QMenu* popUpMenu() const { return menu_.data(); }
    // Not owned; the button observes its closing and its items.
    void setPopUpMenu(QMenu* menu);
    // An interface builder's menu: adopted, its first item selected, the title left-aligned.
    void awakeWithMenu(QMenu* menu);

    QAction* selectedItem() const { return selected_.data(); }
    qint64 selectedTag() const { return selectedTag_; }
    void setSelectedItem(QAction* item);
    void selectItemWithTag(qint64 tag);
    // The items' action.
    void onPopUpMenuItem(QObject* sender);
    // The menu's closing releases the pushed look.
    void menuDidClose();

    static qint64 tagOf(const QAction* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QAction* itemWithTag(qint64 tag) const;

    QPointer<QMenu> menu_;
    QPointer<QAction> selected_;
    qint64 selectedTag_ = 0;
    QMetaObject::Connection triggered_, hidden_;
};

}  // namespace vx::ui
