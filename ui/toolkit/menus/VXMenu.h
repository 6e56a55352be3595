#pragma once
// A menu whose title is a key of the string tables. QMenu::setTitle is not
// virtual: set titles with setLocalizedTitle only.

#include <QMenu>

namespace vx::ui {

class VXMenu : public QMenu {
public:
    static constexpr const char* kComment = "LocalizedMenuTitle";

    explicit VXMenu(QWidget* parent = nullptr) : QMenu(parent) {}
    explicit VXMenu(const QString& titleKey, QWidget* parent = nullptr);

    void setLocalizedTitle(const QString& key);
    void awakeFromNib() { setLocalizedTitle(title()); }
};

}  // namespace vx::ui
