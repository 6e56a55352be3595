/*
 * Builds one cell by testing an item's dynamic type: group first, then parameters container, then
 * the parameter kinds, with a slider row as the fallback. State reaches a finished cell through
 * named bindings, which its raw-pointer callbacks apply, while titles and the expanded flag are
 * copied once at build time. A container's cell is handed this configurator and calls
 * makeCellForItem again for its own rows, so a change to a row here shows in both places.
 * cleanCellBindings undoes the wiring, and VXCompositeCell runs it before deleting a row.
 */
#include "ui/panels/adjust/VXCellConfigurator.h"

#include "effects/VXFinalGroup.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXGroup.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPicWithTitleSeparatorParameter.h"
#include "engine/VXSepparatorParameter.h"
#include "ui/panels/adjust/VXCompositeCell.h"
#include "ui/panels/adjust/VXOutlineHeaderView.h"
#include "ui/panels/adjust/VXOutlineHeaderWithIcon.h"
#include "ui/panels/adjust/VXParametersContainer.h"
#include "ui/panels/adjust/VXPicWithTitleSeparatorCellView.h"
#include "ui/panels/adjust/VXSepparatorCellView.h"
#include "ui/panels/adjust/VXSliderCellView.h"
#include "ui/panels/cells/VXLayerPropertiesCellView.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXCategorySelectView.h"

#include <cmath>
#include <typeinfo>

namespace vx::ui {

namespace {

// "enabled2" <- the panel-wide state.
void bindShared(VXCellView* cell, const std::shared_ptr<VXEnabledStateController>& state) {
    // The callback holds a bare cell pointer, so this binding must not outlive the cell. The
    // separate name keeps the panel state from overwriting "enabled".
    cell->bind("enabled2", VXBinding::bind<VXEnabledStateController>(
                               state, VXEnabledStateController::kContentKey,
                               [cell](VXEnabledStateController& s) { cell->setEnabled2(s.content()); }));
}

// Works for any source with enabled() and an "enabled" key: sliders and custom cells pass their
// parameter, separators and tabbed rows pass the parent group.
template <class Source>
void bindEnabled(VXCellView* cell, const std::shared_ptr<Source>& source) {
    cell->bind("enabled", VXBinding::bind<Source>(source, "enabled",
                                                  [cell](Source& s) { cell->setEnabled(s.enabled()); }));
}

}  // namespace

// Created once and shared by the cells built here, so a single setCellsEnabled reaches them
// through their bindings. cellsEnabled dereferences it without a test, so it must stay non-null.
VXCellConfigurator::VXCellConfigurator() : enabledState_(std::make_shared<VXEnabledStateController>()) {}

std::unique_ptr<VXCellView> VXCellConfigurator::makeCellForItem(const std::shared_ptr<vx::Observable>& item,
                                                                const std::shared_ptr<vx::Observable>& parent) {
    if (auto group = std::dynamic_pointer_cast<VXGroup>(item)) {
        std::unique_ptr<VXOutlineHeaderView> header;
        // A final group's header gets no "checked" binding, so the group's own enabled flag does
        // not drive it; only the panel-wide state does.
        if (std::dynamic_pointer_cast<VXFinalGroup>(group)) {
            auto withIcon = VXCellView::cell<VXOutlineHeaderWithIcon>();
            if (!withIcon) return nullptr;
            auto* h = withIcon.get();
            h->bind("enabled", VXBinding::bind<VXEnabledStateController>(
                                   enabledState_, VXEnabledStateController::kContentKey,
                                   [h](VXEnabledStateController& s) { h->setEnabled(s.content()); }));
            auto skins = SkinProvider::shared();
            // Without a skin provider the header receives a null image instead of failing.
            h->setIconImage(skins ? skins->image("layers_icon") : QImage());
            header = std::move(withIcon);
        } else {
            header = VXCellView::cell<VXOutlineHeaderView>();
            if (!header) return nullptr;
            auto* h = header.get();
            // For a header the group's flag drives "checked", while "enabled" follows the panel
            // alone. Switching a group off therefore unchecks its header but does not disable it,
            // so it can be switched on again.
            h->bind("checked", VXBinding::bind<VXGroup>(group, VXGroup::kEnabledKey,
                                                        [h](VXGroup& g) { h->setChecked(g.enabled()); }));
            h->bind("enabled", VXBinding::bind<VXEnabledStateController>(
                                   enabledState_, VXEnabledStateController::kContentKey,
                                   [h](VXEnabledStateController& s) { h->setEnabled(s.content()); }));
        }
        header->setItem(group);
        // A plain copy, not a binding: a later change of the group's expanded flag has to be
        // passed to the header separately.
        header->setExpanded(group->expanded());
        header->setTitle(QString::fromStdString(group->name()));
        header->setRightItemAction(rightItemAction_);
        header->setLeftItemAction(leftItemAction_);
        header->setResetAction(resetItemAction_);
        // The target is held in a QPointer, so a target destroyed earlier arrives here as null
        // rather than as a dangling pointer.
        header->setTarget(itemTarget_.data());
        return header;
    }
    // Stays null when the parent is missing or not a group; separators and tabbed rows then follow
    // the panel state alone.
    auto parentGroup = std::dynamic_pointer_cast<VXGroup>(parent);
    if (auto container = std::dynamic_pointer_cast<VXParametersContainer>(item)) {
        // shared_from_this needs the configurator to be owned by a shared_ptr already, otherwise
        // it throws. The cell keeps that reference to build its rows later.
        auto cell = std::make_unique<VXCompositeCell>(container, parent, compositeCellWidth_, shared_from_this());
        if (parentGroup) bindEnabled<VXGroup>(cell.get(), parentGroup);
        bindShared(cell.get(), enabledState_);
        // Half as tall, centred where it was, narrowed to the panel's tab width.
        const QRectF f = cell->tabViewFrame();
        const double h2 = std::floor(f.height() / 2);
        // A strip 50 high becomes 25 high here. The call also rebuilds the cell's rows, because
        // the loose parameters are stacked above the strip and depend on its height.
        cell->setTabViewFrame(QRectF(18, f.y() + std::floor((f.height() - h2) / 2), 253, h2));
        return cell;
    }
    auto parameter = std::dynamic_pointer_cast<VXParameter>(item);
    if (!parameter) return nullptr;
    // typeid compares the exact class, so a type derived from one of the three below falls through
    // to the slider row unless it gets its own branch.
    const auto& type = typeid(*parameter);
    if (type == typeid(VXPicWithTitleSeparatorParameter)) {
        auto cell = VXCellView::cell<VXPicWithTitleSeparatorCellView>();
        if (parentGroup) bindEnabled<VXGroup>(cell.get(), parentGroup);
        bindShared(cell.get(), enabledState_);
        cell->setTitle(QString::fromStdString(parameter->name()));
        cell->setPictogramImageName(QString::fromStdString(
            static_cast<VXPicWithTitleSeparatorParameter&>(*parameter).pictogramImageName()));
        return cell;
    }
    if (type == typeid(VXSepparatorParameter)) {
        auto cell = VXCellView::cell<VXSepparatorCellView>();
        if (parentGroup) bindEnabled<VXGroup>(cell.get(), parentGroup);
        bindShared(cell.get(), enabledState_);
        cell->setTitle(QString::fromStdString(parameter->name()));
        return cell;
    }
    if (type == typeid(VXCustomCellParameter)) {
        // Custom cells come from the interface file named after their class;
        // none is registered unless an effect declares such a parameter.
        const auto& cellClass = static_cast<VXCustomCellParameter&>(*parameter).cellClass();
        auto nib = InterfaceRegistry::shared().load(cellClass);
        // An unregistered class name gives no nib and so a null cell, which VXCompositeCell counts
        // as a row of height 0.
        std::unique_ptr<VXCellView> cell = nib ? InterfaceRegistry::instantiateFirst<VXCellView>(*nib, nullptr) : nullptr;
        if (!cell) return nullptr;
        bindEnabled<VXParameter>(cell.get(), parameter);
        bindShared(cell.get(), enabledState_);
        cell->setItem(parameter);
        // A cell that shows a layer's own properties gets the layer active now.
        if (auto* layerCell = dynamic_cast<VXLayerPropertiesCellView*>(cell.get()))
            layerCell->setCurrentLayer(VXLayerCoordinator::activeLayer());
        return cell;
    }
    auto cell = VXCellView::cell<VXSliderCellView>();
    if (!cell) return nullptr;
    bindEnabled<VXParameter>(cell.get(), parameter);
    bindShared(cell.get(), enabledState_);
    cell->setItem(parameter);
    // Compares by pointer with the last parameter of the whole group, not of the current tab. In a
    // group of A, B and C only C's row is marked as the bottom one.
    const bool bottom = parentGroup && !parentGroup->parameters().empty() && parentGroup->parameters().back() == parameter;
    cell->setBottomCell(bottom);
    return cell;
}

// Accepts null and leaves the cell alive; deleting it is up to the caller. The casts make setItem
// run on the slider or header type itself.
void VXCellConfigurator::cleanCellBindings(VXCellView* cell) {
    if (!cell) return;
    cell->unbindAllExposedBindings();
    if (auto* slider = dynamic_cast<VXSliderCellView*>(cell))
        slider->setItem(nullptr);
    else if (auto* header = dynamic_cast<VXOutlineHeaderView*>(cell))
        header->setItem(nullptr);
    else
        cell->setItem(nullptr);
}

}  // namespace vx::ui
