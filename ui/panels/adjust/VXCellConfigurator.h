#pragma once
// Turns an item of the adjust outline into its cell: a header per group (with
// the icon for the final group), a tabbed cell per parameters container, a
// separator row per separator parameter and a slider row per numeric
// parameter. Cells follow the model through one-way bindings: a parameter row
// is enabled while its parameter (or its group, for separators and tabbed
// rows) is enabled AND the panel-wide state is on. Every row is built here, in
// the outline and inside tabbed cells alike.

#include "platform/Observable.h"
#include "ui/panels/adjust/VXEnabledStateController.h"
#include "ui/toolkit/VXAction.h"

#include <QPointer>

#include <memory>

class QObject;

namespace vx::ui {

class VXCellView;

class VXCellConfigurator : public std::enable_shared_from_this<VXCellConfigurator> {
public:
    VXCellConfigurator();

    double compositeCellWidth() const { return compositeCellWidth_; }
    void setCompositeCellWidth(double w) { compositeCellWidth_ = w; }
    const VXSelector<VXCellView>& leftItemAction() const { return leftItemAction_; }
    void setLeftItemAction(VXSelector<VXCellView> a) { leftItemAction_ = std::move(a); }
    const VXSelector<VXCellView>& rightItemAction() const { return rightItemAction_; }
    void setRightItemAction(VXSelector<VXCellView> a) { rightItemAction_ = std::move(a); }
    const VXSelector<VXCellView>& resetItemAction() const { return resetItemAction_; }
    void setResetItemAction(VXSelector<VXCellView> a) { resetItemAction_ = std::move(a); }
    QObject* itemTarget() const { return itemTarget_.data(); }
    void setItemTarget(QObject* target) { itemTarget_ = target; }
    const std::shared_ptr<VXEnabledStateController>& enabledStateController() const { return enabledState_; }
    bool cellsEnabled() const { return enabledState_->content(); }
    void setCellsEnabled(bool enabled) { enabledState_->setContent(enabled); }

    // A new cell for the item (its parent item: the group of a parameter or a
    // container; null for a group). Null for an item no cell shows.
    std::unique_ptr<VXCellView> makeCellForItem(const std::shared_ptr<vx::Observable>& item,
                                                const std::shared_ptr<vx::Observable>& parent);
    // Removes every binding of the cell and clears its item, which drops the
    // observers it holds on the old item.
    static void cleanCellBindings(VXCellView* cell);

private:
    double compositeCellWidth_ = 0;
    VXSelector<VXCellView> leftItemAction_, rightItemAction_, resetItemAction_;
    QPointer<QObject> itemTarget_;
    std::shared_ptr<VXEnabledStateController> enabledState_;
};

}  // namespace vx::ui
