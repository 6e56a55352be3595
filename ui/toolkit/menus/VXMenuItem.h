#pragma once
// A menu item whose title is a key of the string tables. QAction::setText is
// not virtual: set titles with setLocalizedTitle only.

#include <QAction>

namespace vx::ui {

class VXMenuItem : public QAction {
public:
    static constexpr const char* kComment = "LocalizedMenuItem";

    explicit VXMenuItem(QObject* parent = nullptr) : QAction(parent) {}
    VXMenuItem(const QString& titleKey, const QKeySequence& keyEquivalent, QObject* parent = nullptr);

    void setLocalizedTitle(const QString& key);
    void awakeFromNib() { setLocalizedTitle(text()); }
};

}  // namespace vx::ui
