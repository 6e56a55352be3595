/*
 * Shows a parameters container as one tall cell: the selected tab's rows at the bottom, the tab
 * strip above them and the loose parameters on top. Picking a segment stores the index in the
 * container and rebuilds the rows, as does a new strip frame. The rows sit in cells_ and are
 * cleaned and deleted before each rebuild and on destruction.
 */
#include "ui/panels/adjust/VXCompositeCell.h"

#include "engine/VXSepparatorParameter.h"
#include "ui/panels/adjust/VXCellConfigurator.h"
#include "ui/panels/adjust/VXParametersContainer.h"
#include "ui/toolkit/buttons/VXCategorySelectView.h"

namespace vx::ui {

VXCompositeCell::VXCompositeCell(std::shared_ptr<VXParametersContainer> container,
                                 std::shared_ptr<vx::Observable> parentItem, double width,
                                 std::shared_ptr<VXCellConfigurator> configurator, QWidget* parent)
    : VXCellView(parent),
      container_(std::move(container)),
      parentItem_(std::move(parentItem)),
      configurator_(std::move(configurator)) {
    const double h = container_ ? container_->currentHeight() : 0;
    resize(int(width), int(h));
    // Registered before the strip is created, hence the null test in the callback.
    enabledToken_ = observe(kEnabledKey, [this](std::string_view) {
        if (tabStrip_) tabStrip_->setControlEnabled(enabled());
    });
    tabStrip_ = new VXCategorySelectView(this);
    tabStrip_->setLeftBackImageName("luminance_tab");
    tabStrip_->setLeftSelBackImageName("luminance_tab_on");
    tabStrip_->setRightBackImageName("saturation_tab");
    tabStrip_->setRightSelBackImageName("saturation_tab_on");
    QStringList names;
    if (container_)
        for (const auto& n : container_->tabNames()) names << QString::fromStdString(n);
    tabStrip_->setNames(names);
    tabStrip_->setSelectedSegmentIndex(container_ ? container_->selectedTabIndex() : 0);
    // Installed after the names and the initial index are set, so that setup cannot trigger
    // groupChanged and an early rebuild.
    tabStrip_->setSelectionObserver([this](qint64) { groupChanged(); });
    tabFrame_ = QRectF(0, h - 50, width, 50);
    buildCellView();
}

VXCompositeCell::~VXCompositeCell() {
    // Dropped first so that no enabled change calls back into a cell being torn down.
    enabledToken_.reset();
    clearCells();
}

QRectF VXCompositeCell::tabViewFrame() const { return tabFrame_; }

// Only the x, width and height given here last: the rebuild sets the top from the rows below the
// strip.
void VXCompositeCell::setTabViewFrame(const QRectF& frame) {
    tabFrame_ = frame;
    buildCellView();
}

void VXCompositeCell::groupChanged() {
    // The index is written only when it differs, but the rows are rebuilt either way.
    if (container_ && tabStrip_->selectedSegmentIndex() != container_->selectedTabIndex())
        container_->setSelectedTabIndex(tabStrip_->selectedSegmentIndex());
    buildCellView();
}

void VXCompositeCell::clearCells() {
    for (auto* cell : cells_) {
        VXCellConfigurator::cleanCellBindings(cell);
        delete cell;
    }
    cells_.clear();
}

void VXCompositeCell::buildCellView() {
    clearCells();
    if (!container_ || !configurator_) return;
    const double h = container_->currentHeight();
    if (height() != int(h)) resize(width(), int(h));
    auto place = [this](std::unique_ptr<VXCellView> cell, double y) -> double {
        if (!cell) return 0;
        // Qt parentage and cells_ both refer to the row from here on; deleting it in clearCells
        // also detaches it from this widget.
        VXCellView* c = cell.release();
        c->setParent(this);
        const double ch = c->height();
        c->setModelFrame(QRectF(c->modelFrame().x(), y, width(), ch));
        c->show();
        cells_.push_back(c);
        return ch;
    };
    // Upwards from the bottom edge: the first parameter of the tab ends on top.
    double y = -3 + 13;
    // With two rows A and B, each 30 high, B goes to 10 and A to 40. That leaves y at 70 and puts
    // the strip's top at 77.
    const auto tab = container_->currentTabParameters();
    for (auto it = tab.rbegin(); it != tab.rend(); ++it) y += place(configurator_->makeCellForItem(*it, parentItem_), y);
    tabFrame_.moveTop(y + 7);
    tabStrip_->setModelFrame(tabFrame_);
    tabStrip_->setControlEnabled(enabled());
    y += tabFrame_.height();
    if (auto loose = container_->loseParameters(); !loose.empty()) {
        // An unnamed separator parameter, made on the spot so that the configurator yields an
        // ordinary separator row with the group's enabled binding.
        auto separator = VXSepparatorParameter::parameterWithNameIsTab(std::string(), false);
        y += place(configurator_->makeCellForItem(separator, parentItem_), y + 4);
        for (auto it = loose.rbegin(); it != loose.rend(); ++it)
            y += place(configurator_->makeCellForItem(*it, parentItem_), y);
    }
}

}  // namespace vx::ui
