#pragma once
// A row of image buttons, one selected, with a gate (canChangeIndex) that can
// freeze the selection: while closed, the selection stays and the buttons
// have no target. Rebuilding the buttons reopens the gate. A click on any
// button, the selected one too, sends the action.

#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXControl.h"

#include <QStringList>

#include <string>
#include <vector>

namespace vx::ui {

class VXSegmentedControl : public VXControl {
public:
    // names: normal and pushed image name of every segment in turn; titles: one per segment.
    VXSegmentedControl(const std::vector<std::string>& imageNames, const QStringList& titles, QWidget* parent = nullptr);

    void setImageNames(const std::vector<std::string>& imageNames, const QStringList& titles);
    void setTooltips(const QStringList& tooltips);
    const std::vector<VXButton*>& cells() const { return cells_; }
    const QStringList& titles() const { return titles_; }

    qint64 selectedSegmentIndex() const { return selected_; }
    // Ignored while the gate is closed and for an index that names no segment.
    void setSelectedSegmentIndex(qint64 index);
    bool canChangeIndex() const { return canChangeIndex_; }
    void setCanChangeIndex(bool can);
    void setControlEnabled(bool enabled);
    void sizeToFit();

    // The buttons' action.
    void selectionChanged(VXAbstractButton* sender);

    // The pushed colour: red 292/255 saturates at full red.
    static QColor selectedFontColor();

protected:
    // Model frames flip against the control's height, so they are applied again on every resize.
    void layoutSubviews() override;

private:
    void adjustSegments();

    QStringList titles_, tooltips_;
    std::vector<std::string> imageNames_;
    std::vector<VXButton*> cells_;
    std::vector<QRectF> frames_;
    qint64 selected_ = 0;
    bool canChangeIndex_ = false;
};

}  // namespace vx::ui
