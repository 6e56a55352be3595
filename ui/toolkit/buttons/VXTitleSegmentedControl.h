#pragma once
// A strip of equal-width titled tabs skinned "tab_default" (first),
// "tab_favorites" (between) and "tab_user" (last). The tab buttons are built
// at the next layout after the titles change; equal titles keep them.

#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXControl.h"

#include <QStringList>

#include <vector>

namespace vx::ui {

class VXTitleSegmentedControl : public VXControl {
public:
    explicit VXTitleSegmentedControl(QWidget* parent = nullptr);

    // Tab i's model frame among n in bounds of width w (floor(w / n) each; the last reaches the edge).
    static QRectF tabFrame(int index, int count, double width, double height);
    static std::string skinBase(int index, int count);

    const QStringList& titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    const std::vector<VXButton*>& buttons() const { return buttons_; }
    qint64 selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(qint64 index);
    void buttonPushed(VXAbstractButton* sender);

protected:
    void layoutSubviews() override;

private:
    QStringList titles_;
    std::vector<VXButton*> buttons_;
    qint64 selected_ = 0;
};

}  // namespace vx::ui
