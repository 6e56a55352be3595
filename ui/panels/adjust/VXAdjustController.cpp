#include "ui/panels/adjust/VXAdjustController.h"

#include "effects/VXFinalGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXGroup.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPicWithTitleSeparatorParameter.h"
#include "engine/VXPreset.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/DispatchQueue.h"
#include "platform/Localization.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/panels/adjust/VXCellConfigurator.h"
#include "ui/panels/adjust/VXOutlineHeaderView.h"
#include "ui/panels/adjust/VXOutlineHeaderWithIcon.h"
#include "ui/panels/adjust/VXParametersContainer.h"
#include "ui/panels/adjust/VXPicWithTitleSeparatorCellView.h"
#include "ui/panels/adjust/VXSepparatorCellView.h"
#include "ui/panels/adjust/VXSliderCellView.h"
#include "ui/panels/presets/VXPresetCreationPanel.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"

#include <QPointer>

#include <algorithm>
#include <typeinfo>

namespace vx::ui {

namespace {

// One header animation at a time, process-wide (main thread only).
bool gAnimating = false;
double gAnimationEnds = 0;

}  // namespace

bool VXAdjustController::isAnimating() { return gAnimating; }

void VXAdjustController::resetAnimating() {
    gAnimating = false;
    gAnimationEnds = 0;
}

VXAdjustController::VXAdjustController(QWidget* parent) : QWidget(parent) {
    setObjectName("VXAdjustController");
    resize(260, 600);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    setPalette(palette);
    auto& center = vx::NotificationCenter::defaultCenter();
    newImageToken_ = vx::ObserverToken(center.addObserver(VXLayerControllerNewImageIsSetNotification, nullptr,
                                                          [this](const vx::Notification&) { newImage(); }));
    layerToken_ = vx::ObserverToken(center.addObserver(VXActiveLayerDidChangeNotification, nullptr,
                                                       [this](const vx::Notification&) { layerChanged(); }));

    outlineView_ = new VXOutlineView(this);
    outlineView_->setStyleSheet("QTreeView { background: rgb(40,40,40); border: none; }");
    outlineView_->setDataSource(this);
    addPresetButton_ = new VXButton(this);
    addPresetButton_->setThreePartNames("button_default", "button_default_on");
    addPresetButton_->setTitle(vx::localized("Add to Presets"));
    addPresetButton_->setTarget(this);
    addPresetButton_->setAction(VXSelector<VXAbstractButton>::of(&VXAdjustController::addPresetButtonPushed));
    resetButton_ = new VXButton(this);
    resetButton_->setThreePartNames("button_default", "button_default_on");
    resetButton_->setTitle(vx::localized("Reset"));
    resetButton_->setTarget(this);
    resetButton_->setAction(VXSelector<VXAbstractButton>::of(&VXAdjustController::resetButtonPushed));
    layoutPanel();

    configurator_ = std::make_shared<VXCellConfigurator>();
    configurator_->setCompositeCellWidth(outlineView_->width());
    configurator_->setCellsEnabled(true);
    configurator_->setLeftItemAction(VXSelector<VXCellView>::of(&VXAdjustController::groupExpantionChanged));
    configurator_->setRightItemAction(VXSelector<VXCellView>::of(&VXAdjustController::groupActivityChanged));
    configurator_->setResetItemAction(VXSelector<VXCellView>::of(&VXAdjustController::resetGroupParameters));
    configurator_->setItemTarget(this);
    reloadOutlineView();
    outlineView_->setBecomeFirstResponderOnMouseOver(true);
    outlineView_->setMouseMovedHandler([this](QPointF p) { showResetButtonOnGroupWithMouseLocation(p); });
    outlineView_->setMouseExitHandler([this](QPointF) { hideResetButtonInAllGroups(); });
}

VXAdjustController::~VXAdjustController() {
    *alive_ = false;
    newImageToken_.reset();
    layerToken_.reset();
    cleanAllCells();
    outlineView_->setDataSource(nullptr);
}

void VXAdjustController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void VXAdjustController::layoutPanel() {
    const int w = width(), h = height();
    outlineView_->setGeometry(0, 0, w, std::max(0, h - kButtonBarHeight));
    const int bw = (w - 30) / 2;
    resetButton_->setGeometry(10, h - kButtonBarHeight + 9, bw, 22);
    addPresetButton_->setGeometry(20 + bw, h - kButtonBarHeight + 9, bw, 22);
}

bool VXAdjustController::singleViewMode() const {
    auto defaults = vx::UserDefaults::standard();
    return defaults && defaults->boolForKey(kSingleViewModeKey);
}

void VXAdjustController::setSingleViewMode(bool on) {
    if (auto defaults = vx::UserDefaults::standard()) defaults->setObjectForKey(vx::Value(on), kSingleViewModeKey);
    if (on) validateSingleModeState(groupAt(1));
}

std::shared_ptr<VXGroup> VXAdjustController::groupAt(std::size_t index) const {
    // Single-view mode names the second group; with fewer shown there is none.
    return index < groups_.size() ? groups_[index] : nullptr;
}

void VXAdjustController::setupGroupsWithArray(const std::vector<std::shared_ptr<VXGroup>>& groups) {
    groups_.clear();
    for (const auto& g : groups)
        if (g && !hiddenGroups_.count(g->name())) groups_.push_back(g);
}

void VXAdjustController::hideGroupWithName(const std::string& name) {
    hiddenGroups_.insert(name);
    reloadOutlineView();
}

void VXAdjustController::showGroupWithName(const std::string& name) {
    hiddenGroups_.erase(name);
    reloadOutlineView();
}

bool VXAdjustController::isGroupHidden(const std::string& name) const { return hiddenGroups_.count(name) > 0; }

void VXAdjustController::cleanAllCells() {
    for (const auto& [raw, item] : items_)
        if (auto* cell = dynamic_cast<VXCellView*>(outlineView_->viewForItem(raw))) VXCellConfigurator::cleanCellBindings(cell);
}

void VXAdjustController::reloadOutlineView() {
    ++reloadCount_;
    auto layer = VXLayerCoordinator::activeLayer();
    setupGroupsWithArray(layer ? layer->groups() : VXLayer::GroupList{});
    if (groups_.empty()) {
        // No cell may keep observing parameters of a layer that can go away.
        cleanAllCells();
        tabContainers_.clear();
        items_.clear();
        parents_.clear();
        outlineView_->reloadData();
        return;
    }
    std::map<std::string, std::shared_ptr<VXParametersContainer>> containers;
    std::weak_ptr<bool> alive = alive_;
    for (const auto& g : groups_)
        if (g->hasTabs())
            containers[g->name()] = std::make_shared<VXParametersContainer>(
                g->parameters(),
                [this, alive](VXParametersContainer* c) {
                    if (!alive.expired()) tabContainerHeightChanged(c);
                },
                false);
    cleanAllCells();
    tabContainers_ = std::move(containers);
    items_.clear();
    parents_.clear();
    parentItems_.clear();
    for (const auto& g : groups_) {
        items_[g.get()] = g;
        if (auto it = tabContainers_.find(g->name()); it != tabContainers_.end()) {
            items_[it->second.get()] = it->second;
            parents_[it->second.get()] = g;
            parentItems_[it->second.get()] = g.get();
            continue;
        }
        for (const auto& p : g->parameters()) {
            items_[p.get()] = p;
            parents_[p.get()] = g;
            parentItems_[p.get()] = g.get();
        }
    }
    outlineView_->reloadData();
    if (singleViewMode()) {
        for (const auto& g : groups_) outlineView_->collapseItem(g.get());
        if (auto second = groupAt(1)) {
            setItemExpanded(second, true);
            validateSingleModeState(second);
        }
    } else {
        for (const auto& g : groups_) setItemExpanded(g, true);
        enumerateOutlineViewCells([](QWidget* cell) {
            if (auto* header = dynamic_cast<VXOutlineHeaderView*>(cell)) header->setExpanded(true);
        });
    }
}

void VXAdjustController::reloadOutlineViewIfNeeded() {
    if (!needsReload_) return;
    reloadOutlineView();
    needsReload_ = false;
}

void VXAdjustController::layerChanged() {
    needsReload_ = true;
    reloadOutlineView();
}

void VXAdjustController::newImage() { reloadOutlineView(); }

void VXAdjustController::reset() {
    VXLayerCoordinator::resetActiveParameters();
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setBlendMode(0);
}

void VXAdjustController::addToPresets() {
    const VXPresetParameterMap parameters = VXLayerCoordinator::preparePresetParameters();
    if (parameters.empty()) {
        VXPanelContext::presentError(vx::Error(
            "com.veltrix.corvane", -1,
            vx::Localization::localizedStringForKey("No parameters are changed", "No parameters are changed")));
        return;
    }
    QWidget* window = VXPanelContext::window();
    VXPresetCreationPanel::runPanelForWindow(
        window ? window : this, vx::localized("Enter preset name:", "Enter preset name:"), vx::localized("Untitled"),
        vx::localized("Add"), [parameters](bool cancelled, const QString& name) {
            if (cancelled) return;
            vx::Error error;
            auto preset = VXPresetCreationPanel::presetManager().createPresetWithName(name.toStdString(), parameters,
                                                                                      &error);
            if (!preset) {
                VXPanelContext::presentError(error);
                return;
            }
            VXLayerCoordinator::activatePreset(preset);
            if (auto layer = VXLayerCoordinator::activeLayer()) preset->setAmount(layer->opacity());
        });
}

void VXAdjustController::groupExpantionChanged(VXCellView* cell) {
    auto* header = dynamic_cast<VXOutlineHeaderView*>(cell);
    auto group = header ? std::dynamic_pointer_cast<VXGroup>(header->item()) : nullptr;
    if (!group) return;
    if (gAnimating) {
        // Tried again when the running header animation has ended.
        QPointer<VXOutlineHeaderView> h(header);
        QPointer<VXAdjustController> self(this);
        const double wait = std::max(0.0, gAnimationEnds - vx::MainQueue::now());
        vx::DispatchQueue::main()->after(wait, [h, self] {
            if (h && self) self->groupExpantionChanged(h.data());
        });
        return;
    }
    gAnimating = !singleViewMode();
    gAnimationEnds = vx::MainQueue::now() + kHeaderClickDuration;
    setItemExpanded(group, header->expanded());
    validateSingleModeState(group);
    vx::DispatchQueue::main()->after(kHeaderClickDuration, [] { gAnimating = false; });
}

void VXAdjustController::groupActivityChanged(VXCellView* cell) {
    auto* header = dynamic_cast<VXOutlineHeaderView*>(cell);
    auto group = header ? std::dynamic_pointer_cast<VXGroup>(header->item()) : nullptr;
    if (!group) return;
    group->setEnabled(header->checked());
    VXLayerCoordinator::activatePreset(nullptr);
}

void VXAdjustController::resetGroupParameters(VXCellView* cell) {
    auto group = cell ? std::dynamic_pointer_cast<VXGroup>(cell->item()) : nullptr;
    if (!group) return;
    if (group->resetParametersToDefault()) VXLayerCoordinator::activatePreset(nullptr);
}

void VXAdjustController::tabContainerHeightChanged(VXParametersContainer* container) {
    if (container) outlineView_->noteHeightOfItemsChanged({container});
}

void VXAdjustController::setItemExpanded(const std::shared_ptr<VXGroup>& group, bool flag) {
    if (!group) return;
    if (flag)
        outlineView_->expandItem(group.get());
    else
        outlineView_->collapseItem(group.get());
    group->setExpanded(flag);
    // The header's triangle follows the group's flag.
    if (auto* header = dynamic_cast<VXOutlineHeaderView*>(outlineView_->viewForItem(group.get())))
        header->setExpanded(flag);
}

void VXAdjustController::validateSingleModeState(const std::shared_ptr<VXGroup>& group) {
    if (!singleViewMode()) return;
    auto* model = outlineView_->outlineModel();
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = outlineView_->indexBelow(i)) {
        auto item = sharedItem(model->itemAtIndex(i));
        auto g = std::dynamic_pointer_cast<VXGroup>(item);
        if (g && g != group) setItemExpanded(g, false);
    }
}

VXOutlineHeaderView* VXAdjustController::headerViewForGroupWithMouseLocation(QPointF point) const {
    const QPoint qt(int(point.x()), int(outlineView_->height() - point.y()));
    const QModelIndex index = outlineView_->indexAt(outlineView_->viewport()->mapFrom(outlineView_, qt));
    if (!index.isValid()) return nullptr;
    const void* item = outlineView_->outlineModel()->itemAtIndex(index);
    // The outline names items by their own addresses (a group's, not its observable side's).
    if (auto it = parentItems_.find(item); it != parentItems_.end()) item = it->second;
    return dynamic_cast<VXOutlineHeaderView*>(outlineView_->viewForItem(item));
}

void VXAdjustController::showResetButtonOnGroupWithMouseLocation(QPointF point) {
    hideResetButtonInAllGroups();
    if (auto* header = headerViewForGroupWithMouseLocation(point)) header->setResetButtonHidden(false);
}

void VXAdjustController::hideResetButtonInAllGroups() {
    enumerateOutlineViewCells([](QWidget* cell) {
        if (auto* header = dynamic_cast<VXOutlineHeaderView*>(cell)) header->setResetButtonHidden(true);
    });
}

void VXAdjustController::enumerateOutlineViewCells(const std::function<void(QWidget*)>& block) const {
    auto* model = outlineView_->outlineModel();
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = outlineView_->indexBelow(i))
        block(outlineView_->indexWidget(i));
}

void VXAdjustController::setAllGroupsEnabled(bool enabled) {
    if (enabled == allGroupsEnabled_) return;
    allGroupsEnabled_ = enabled;
    configurator_->setCellsEnabled(enabled);
    outlineView_->setScrollingEnabled(enabled);
    addPresetButton_->setButtonEnabled(enabled);
    resetButton_->setButtonEnabled(enabled);
}

std::shared_ptr<vx::Observable> VXAdjustController::sharedItem(const void* item) const {
    auto it = items_.find(item);
    return it == items_.end() ? nullptr : it->second;
}

std::shared_ptr<vx::Observable> VXAdjustController::parentOfItem(const void* item) const {
    auto it = parents_.find(item);
    return it == parents_.end() ? nullptr : it->second;
}

int VXAdjustController::numberOfChildrenOfItem(const void* item) {
    if (!item) return int(groups_.size());
    auto group = std::dynamic_pointer_cast<VXGroup>(sharedItem(item));
    if (!group) return 0;
    if (tabContainers_.count(group->name())) return 1;
    return int(group->parameters().size());
}

const void* VXAdjustController::childOfItem(int index, const void* item) {
    if (!item) return index >= 0 && std::size_t(index) < groups_.size() ? groups_[std::size_t(index)].get() : nullptr;
    auto group = std::dynamic_pointer_cast<VXGroup>(sharedItem(item));
    if (!group) return nullptr;
    if (auto it = tabContainers_.find(group->name()); it != tabContainers_.end()) return it->second.get();
    const auto& params = group->parameters();
    return index >= 0 && std::size_t(index) < params.size() ? params[std::size_t(index)].get() : nullptr;
}

bool VXAdjustController::isItemExpandable(const void* item) {
    return std::dynamic_pointer_cast<VXGroup>(sharedItem(item)) != nullptr;
}

double VXAdjustController::heightOfRowByItem(const void* item) {
    auto shared = sharedItem(item);
    if (auto group = std::dynamic_pointer_cast<VXGroup>(shared))
        return std::dynamic_pointer_cast<VXFinalGroup>(group) ? VXCellView::cellHeight<VXOutlineHeaderWithIcon>()
                                                              : VXCellView::cellHeight<VXOutlineHeaderView>();
    if (auto container = std::dynamic_pointer_cast<VXParametersContainer>(shared)) return container->currentHeight();
    auto parameter = std::dynamic_pointer_cast<VXParameter>(shared);
    if (!parameter) return 0;
    auto parentGroup = std::dynamic_pointer_cast<VXGroup>(parentOfItem(item));
    const auto& siblings = parentGroup ? parentGroup->parameters() : VXGroup::ParameterList{};
    const bool first = !siblings.empty() && siblings.front() == parameter;
    const bool last = !siblings.empty() && siblings.back() == parameter;
    double h = 0;
    const auto& type = typeid(*parameter);
    if (type == typeid(VXPicWithTitleSeparatorParameter)) {
        h = VXCellView::cellHeight<VXPicWithTitleSeparatorCellView>();
    } else if (type == typeid(VXSepparatorParameter)) {
        h = VXCellView::cellHeight<VXSepparatorCellView>();
    } else if (auto custom = std::dynamic_pointer_cast<VXCustomCellParameter>(parameter)) {
        auto nib = InterfaceRegistry::shared().load(custom->cellClass());
        auto cell = nib ? InterfaceRegistry::instantiateFirst<VXCellView>(*nib, nullptr) : nullptr;
        return cell ? cell->height() : 0;
    } else {
        h = VXSliderCellView::cellHeightIfCellIsBottom(last);
    }
    if (parentGroup) {
        if (first) h += kVXSliderViewTopEdgeOffset;
        if (last) h += kVXSliderViewBottomEdgeOffset;
    }
    return h;
}

QWidget* VXAdjustController::viewForItem(const void* item) {
    auto shared = sharedItem(item);
    if (!shared) return nullptr;
    return configurator_->makeCellForItem(shared, parentOfItem(item)).release();
}

}  // namespace vx::ui
