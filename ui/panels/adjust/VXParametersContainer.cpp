/*
 * Sorts a flat parameter list into tabs once, in the constructor, and afterwards answers questions
 * about the selected tab. Separators steer the sorting and are not filed themselves, except in the
 * optional last tab, which holds the whole list. setSelectedTabIndex is the one change possible
 * later: it notifies observers and then, if the height differs, the callback.
 */
#include "ui/panels/adjust/VXParametersContainer.h"

#include "engine/VXParameter.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/Localization.h"
#include "ui/panels/adjust/VXSliderCellView.h"

#include <typeinfo>

namespace vx::ui {

namespace {
constexpr double kBottomEdgeOffset = -3.0;
}

VXParametersContainer::VXParametersContainer(ParameterList parameters,
                                             std::function<void(VXParametersContainer*)> heightChanged,
                                             bool showAllSection)
    : allParameters_(std::move(parameters)), hasAllSection_(showAllSection), heightChanged_(std::move(heightChanged)) {
    // Names the open tab; while it is null, parameters go to loose_.
    const std::string* current = nullptr;
    for (const auto& p : allParameters_) {
        // Tests the exact type, so an object of a class derived from VXSepparatorParameter is
        // filed like a normal parameter, though currentHeight gives it a separator's height.
        if (p && typeid(*p) == typeid(VXSepparatorParameter)) {
            auto* separator = static_cast<VXSepparatorParameter*>(p.get());
            if (separator->representsTab() && !separator->nameKey().empty()) {
                tabNames_.push_back(separator->nameKey());
                current = &tabNames_.back();
                tabParameters_[*current];
                // Points at the map's key, which stays put, because a later push_back may move the
                // strings in tabNames_. Two tabs of the same name share one list.
                current = &tabParameters_.find(tabNames_.back())->first;
            } else {
                current = nullptr;
            }
            continue;
        }
        if (current)
            tabParameters_[*current].push_back(p);
        else
            loose_.push_back(p);
    }
    if (showAllSection) {
        tabNames_.push_back(allSectionName());
        tabParameters_[allSectionName()] = allParameters_;
    }
}

std::string VXParametersContainer::allSectionName() {
    return vx::Localization::localizedStringForKey("    All    ", "    All    ");
}

VXParametersContainer::ParameterList VXParametersContainer::loseParameters() const {
    // The full list already contains the loose parameters, so they would otherwise appear twice.
    if (hasAllSection_ && selectedTabIndex_ == std::int64_t(tabNames_.size()) - 1) return {};
    return loose_;
}

VXParametersContainer::ParameterList VXParametersContainer::currentTabParameters() const {
    // A container whose tab separators all lack a name has no tab to show.
    if (selectedTabIndex_ < 0 || selectedTabIndex_ >= std::int64_t(tabNames_.size())) return {};
    auto it = tabParameters_.find(tabNames_[std::size_t(selectedTabIndex_)]);
    return it == tabParameters_.end() ? ParameterList{} : it->second;
}

double VXParametersContainer::currentHeight() const {
    auto sum = [](const ParameterList& list) {
        double h = 0;
        for (const auto& p : list)
            h += dynamic_cast<VXSepparatorParameter*>(p.get()) ? kSeparatorHeight
                                                              : VXSliderCellView::cellHeightIfCellIsBottom(false);
        return h;
    };
    double h = kTabStripHeight + sum(currentTabParameters());
    // The extra separator height is for the row dividing the tab from the loose parameters. With
    // both lists empty the result is 50 - 3 = 47.
    if (auto loose = loseParameters(); !loose.empty()) h += sum(loose) + kSeparatorHeight;
    return h + kBottomEdgeOffset;
}

void VXParametersContainer::setSelectedTabIndex(std::int64_t index) {
    if (index == selectedTabIndex_) return;
    // Measured before the index changes, as currentHeight() depends on it.
    const double old = currentHeight();
    selectedTabIndex_ = index;
    didChangeValueForKey(kCurrentHeightKey);
    didChangeValueForKey(kSelectedTabIndexKey);
    if (currentHeight() != old && heightChanged_) heightChanged_(this);
}

}  // namespace vx::ui
