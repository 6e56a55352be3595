#pragma once
// The tabbed row: a tab strip over the cells of the selected tab, stacked in
// one outline row, then a separator and the parameters outside any tab. The
// inner cells are rebuilt on every tab change and frame change.

#include "platform/Observable.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>
#include <vector>

namespace vx::ui {

class VXCategorySelectView;
class VXCellConfigurator;
class VXParametersContainer;

class VXCompositeCell : public VXCellView {
public:
    static constexpr const char* kClassName = "VXCompositeCell";

    VXCompositeCell(std::shared_ptr<VXParametersContainer> container, std::shared_ptr<vx::Observable> parentItem,
                    double width, std::shared_ptr<VXCellConfigurator> configurator, QWidget* parent = nullptr);
    ~VXCompositeCell() override;

    const std::shared_ptr<VXParametersContainer>& container() const { return container_; }
    VXCategorySelectView* tabStrip() const { return tabStrip_; }
    const std::vector<VXCellView*>& cells() const { return cells_; }
    // The strip's frame in the cell's model space (y up).
    QRectF tabViewFrame() const;
    void setTabViewFrame(const QRectF& frame);
    void groupChanged();
    void buildCellView();

private:
    void clearCells();

    std::shared_ptr<VXParametersContainer> container_;
    std::shared_ptr<vx::Observable> parentItem_;
    std::shared_ptr<VXCellConfigurator> configurator_;
    VXCategorySelectView* tabStrip_ = nullptr;
    QRectF tabFrame_;
    std::vector<VXCellView*> cells_;
    vx::ObservationToken enabledToken_;
};

}  // namespace vx::ui
