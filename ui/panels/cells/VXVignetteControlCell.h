#pragma once
// The adjust panel's cell for a custom-cell parameter holding a centre point
// [x, y]: "Place center" hands the main window a one-shot pick whose point
// becomes the centre (with undo); "Reset" puts the centre back at
// (0.5, 0.5). The "Place center" button stays pushed while its pick is
// pending; the window cancels a pick by calling it with (-1, -1), which
// leaves the centre as it was. Pressing the pushed button again withdraws the
// pick. Both buttons are enabled while the parameter and the cell are, and
// are checked again after every change of the window's editing mode.

#include "platform/NotificationCenter.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>

class VXCustomCellParameter;

namespace vx::ui {

class VXAbstractButton;
class VXButton;

// Posted by the main window after every change of its editing mode.
inline constexpr const char* kVXOverlayChangedNotification = "VXOverlayChangedNotification";

class VXVignetteControlCell : public VXCellView {
public:
    static constexpr const char* kClassName = "VXVignetteControlCell";
    static constexpr int kCellWidth = 271, kCellHeight = 32;

    static std::unique_ptr<VXVignetteControlCell> makeCell();
    explicit VXVignetteControlCell(QWidget* parent = nullptr);
    ~VXVignetteControlCell() override;

    void awakeFromNib();
    void setItem(std::shared_ptr<vx::Observable> item) override;
    std::shared_ptr<VXCustomCellParameter> parameter() const;

    VXButton* placeCenterButton() const { return placeCenterButton_; }
    VXButton* resetButton() const { return resetButton_; }

    // The buttons' actions; "Place center" has just toggled its pushed state.
    void placeCenter(VXAbstractButton* sender);
    void reset(VXAbstractButton* sender);
    void validateButton(const vx::Notification& notification);
    void validateUI();

private:
    VXButton* placeCenterButton_ = nullptr;
    VXButton* resetButton_ = nullptr;
    vx::ObserverToken overlayToken_;
    vx::ObservationToken ownEnabledToken_;
};

}  // namespace vx::ui
