#pragma once
// The adjust panel: every effect group of the active layer as an outline, a
// header row per group with its parameters beneath it (or one tabbed row for
// a group with tabs), the reset and add-to-presets buttons, an optional
// single-view mode in which one group is open at a time, groups hidden by
// name, and a group's reset button shown while the pointer is over it.

#include "platform/NotificationCenter.h"
#include "ui/toolkit/outline/VXOutlineDataSource.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VXGroup;

namespace vx {
class Observable;
}

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXCellConfigurator;
class VXCellView;
class VXOutlineHeaderView;
class VXOutlineView;
class VXParametersContainer;

class VXAdjustController : public QWidget, public VXOutlineDataSource {
public:
    static constexpr double kVXSliderViewTopEdgeOffset = 11.0;
    static constexpr double kVXSliderViewBottomEdgeOffset = -3.0;
    static constexpr double kHeaderClickDuration = 0.25;
    static constexpr const char* kSingleViewModeKey = "VXSingleViewMode";
    static constexpr int kButtonBarHeight = 40;

    explicit VXAdjustController(QWidget* parent = nullptr);
    ~VXAdjustController() override;

    VXOutlineView* outlineView() const { return outlineView_; }
    VXButton* addPresetButton() const { return addPresetButton_; }
    VXButton* resetButton() const { return resetButton_; }
    const std::shared_ptr<VXCellConfigurator>& cellConfigurator() const { return configurator_; }
    const std::vector<std::shared_ptr<VXGroup>>& groups() const { return groups_; }
    const std::set<std::string>& hiddenGroups() const { return hiddenGroups_; }
    bool allGroupsEnabled() const { return allGroupsEnabled_; }
    void setAllGroupsEnabled(bool enabled);
    bool needsReload() const { return needsReload_; }
    // How often the outline was rebuilt (tests count rebuilds).
    int reloadCount() const { return reloadCount_; }

    bool singleViewMode() const;
    void setSingleViewMode(bool on);

    void reloadOutlineView();
    void reloadOutlineViewIfNeeded();
    void layerChanged();
    void newImage();
    void setupGroupsWithArray(const std::vector<std::shared_ptr<VXGroup>>& groups);
    void hideGroupWithName(const std::string& name);
    void showGroupWithName(const std::string& name);
    bool isGroupHidden(const std::string& name) const;

    void reset();
    void addToPresets();
    void resetButtonPushed(VXAbstractButton*) { reset(); }
    void addPresetButtonPushed(VXAbstractButton*) { addToPresets(); }
    // The header actions.
    void groupExpantionChanged(VXCellView* header);
    void groupActivityChanged(VXCellView* header);
    void resetGroupParameters(VXCellView* header);
    void tabContainerHeightChanged(VXParametersContainer* container);

    void setItemExpanded(const std::shared_ptr<VXGroup>& group, bool flag);
    void validateSingleModeState(const std::shared_ptr<VXGroup>& group);
    void showResetButtonOnGroupWithMouseLocation(QPointF point);
    void hideResetButtonInAllGroups();
    VXOutlineHeaderView* headerViewForGroupWithMouseLocation(QPointF point) const;
    void enumerateOutlineViewCells(const std::function<void(QWidget*)>& block) const;

    // The header-click deferral: whether a header animation is running.
    static bool isAnimating();
    static void resetAnimating();

    // VXOutlineDataSource
    int numberOfChildrenOfItem(const void* item) override;
    const void* childOfItem(int index, const void* item) override;
    bool isItemExpandable(const void* item) override;
    double heightOfRowByItem(const void* item) override;
    QWidget* viewForItem(const void* item) override;
    bool shouldSelectItem(const void*) override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<vx::Observable> sharedItem(const void* item) const;
    std::shared_ptr<vx::Observable> parentOfItem(const void* item) const;
    void cleanAllCells();
    void layoutPanel();
    std::shared_ptr<VXGroup> groupAt(std::size_t index) const;

    VXOutlineView* outlineView_ = nullptr;
    VXButton* addPresetButton_ = nullptr;
    VXButton* resetButton_ = nullptr;
    std::shared_ptr<VXCellConfigurator> configurator_;
    std::vector<std::shared_ptr<VXGroup>> groups_;
    std::set<std::string> hiddenGroups_;
    std::map<std::string, std::shared_ptr<VXParametersContainer>> tabContainers_;
    // Every item the outline may name, with the parent it was reached from.
    std::map<const void*, std::shared_ptr<vx::Observable>> items_;
    std::map<const void*, std::shared_ptr<vx::Observable>> parents_;
    std::map<const void*, const void*> parentItems_;
    bool allGroupsEnabled_ = true;
    bool needsReload_ = false;
    int reloadCount_ = 0;
    vx::ObserverToken newImageToken_, layerToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vx::ui
