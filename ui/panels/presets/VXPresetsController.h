#pragma once
// The presets tab of the side panel: a category selector ("Default",
// "Favorites", "Custom") over an outline of the preset manager's presets,
// Delete and Reset buttons, a trash area and the RAW badge. Choosing a row
// applies its preset to the active layer (one undo step with the opacity);
// the context menu, renaming, deleting, updating, exporting, drops and the
// trash area act on the user's presets.
//
// A reload that finds the rows the outline shows (another photograph, another
// active layer) keeps them and brings them up to date; other reloads make the
// rows again.
//
// The group rows are header cells made by a factory the panel container
// installs (setGroupHeaderFactory); a header reports disclosure clicks with
// headerExpantionChanged().
//
// Main thread only.

#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "ui/toolkit/VXTrashViewDelegate.h"
#include "ui/toolkit/outline/VXOutlineDataSource.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QMenu;
class QMimeData;
class VXPreset;
class VXPresetGroup;
class VXPresetManager;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXCellView;
class VXControl;
class VXOutlineView;
class VXPresetCellView;
class VXTitleSegmentedControl;
class VXTrashView;

extern const char kVXCategoryIndexKey[];       // "VXCategoryIndexKey"
extern const char kVXCollapsedItemsNamesKey[];  // "VXCollapsedItemsNames"

class VXPresetsController : public QWidget, public VXOutlineDataSource, public VXTrashViewDelegate {
public:
    enum Category { kDefault = 0, kFavorites = 1, kCustom = 2 };
    static constexpr std::int64_t kNotFound = INT64_MAX;
    static constexpr int kBadgeWidth = 285;
    static constexpr int kBadgeHeight = 61;
    // Errors of the update command.
    static constexpr const char* kErrorDomain = "com.veltrix.presets";

    // A new header row for a group (the panel's group header class); null leaves the row empty.
    using GroupHeaderFactory = std::function<VXCellView*(VXPresetsController&, const std::shared_ptr<VXPresetGroup>&)>;
    static void setGroupHeaderFactory(GroupHeaderFactory factory, double rowHeight);

    // manager: null for the shared one. Loads at once (categories, observers).
    explicit VXPresetsController(VXPresetManager* manager = nullptr, QWidget* parent = nullptr);
    ~VXPresetsController() override;

    VXPresetManager& presetManager() const { return *manager_; }
    VXOutlineView* outlineView() const { return outline_; }
    VXTitleSegmentedControl* segmentedControl() const { return segments_; }
    VXButton* deleteButton() const { return delete_; }
    VXButton* resetButton() const { return reset_; }
    VXTrashView* trashView() const { return trash_; }
    QWidget* rawTechnologiesView() const { return badge_; }
    bool isBadgeShown() const;

    bool presetsEnabled() const { return presetsEnabled_; }
    void setPresetsEnabled(bool enabled);
    void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

    int category() const;
    void setCategory(int category);  // as a click on the selector
    void categoryChanged();
    void categoryChangedBy(VXControl* sender);
    void reloadData();
    void validateOutlineSelection();
    void validateButtons();
    void deselectCurrentCategory();
    // Root items of the category: groups (Default) or presets.
    const std::vector<std::shared_ptr<VXPresetGroup>>& rootGroups();
    const std::vector<std::shared_ptr<VXPreset>>& rootPresets();
    void enumeratePresets(const std::function<void(const std::shared_ptr<VXPreset>&, bool& stop)>& visitor);
    void makePresetCellViewExpanded(const std::shared_ptr<VXPreset>& preset);
    void headerExpantionChanged(const std::shared_ptr<VXPresetGroup>& group, bool expanded);
    void cellExpantionChanged(VXCellView* cell);
    void reset(VXAbstractButton* sender = nullptr);
    void switchToAdjust(VXCellView* cell);
    VXPresetCellView* cellForPreset(const std::shared_ptr<VXPreset>& preset) const;

    // --- Commands ---
    static const QStringList& menuTitles();
    // Null for rows without commands.
    QMenu* contextMenuForCell(VXCellView* cell);
    void itemSelected(int command, VXCellView* cell);
    void deletePreset(const std::shared_ptr<VXPreset>& preset);
    void deleteSelectedPreset(VXAbstractButton* sender = nullptr);
    void renamePreset(const std::shared_ptr<VXPreset>& preset, QString& name, bool& accept);
    void renameGroup(const std::shared_ptr<VXPresetGroup>& group, QString& name, bool& accept);
    // The user group holding the preset file at path, and its index there.
    std::int64_t getPresetIndex(std::shared_ptr<VXPresetGroup>* group, const std::string& path) const;
    std::int64_t getGroupIndexForPath(const std::string& path) const;

    // Drops of preset files: what a drop on item (a group or preset row, null
    // for the root) would do, and doing it. The last URL counts.
    struct DropTarget {
        bool allowed = false;
        std::shared_ptr<VXPresetGroup> group;
    };
    DropTarget validateDrop(const QMimeData* data, const void* item);
    bool acceptDrop(const QMimeData* data, const void* item);

    bool trashViewShouldTrashInfo(VXTrashView* view, const DraggingInfo& info) override;
    bool trashViewPerformDragOperation(VXTrashView* view, const DraggingInfo& info) override;

    // --- Outline data source ---
    int numberOfChildrenOfItem(const void* item) override;
    const void* childOfItem(int index, const void* item) override;
    bool isItemExpandable(const void* item) override;
    double heightOfRowByItem(const void* item) override;
    QWidget* viewForItem(const void* item) override;
    bool shouldSelectItem(const void* item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void computeItems();
    // The outline's rows made again for the items; the items' own refresh
    // when the outline already shows exactly them.
    void reloadOutline();
    bool outlineShowsItems() const;
    void refreshCells();
    std::shared_ptr<VXPreset> readDroppedPreset(const std::string& path) const;
    bool isGroupItem(const void* item) const;
    std::shared_ptr<VXPresetGroup> groupOf(const void* item) const;
    std::shared_ptr<VXPreset> presetOf(const void* item) const;
    void rawFlagChanged();
    void layoutViews();
    void noteHeights(const std::vector<std::shared_ptr<VXPreset>>& presets);
    std::vector<std::string> collapsedNames() const;

    VXPresetManager* manager_;
    VXTitleSegmentedControl* segments_ = nullptr;
    VXOutlineView* outline_ = nullptr;
    VXButton* delete_ = nullptr;
    VXButton* reset_ = nullptr;
    VXTrashView* trash_ = nullptr;
    QWidget* badge_ = nullptr;
    bool presetsEnabled_ = false;
    std::function<void()> callback_;

    bool itemsValid_ = false;
    std::vector<std::shared_ptr<VXPresetGroup>> groups_;
    std::vector<std::shared_ptr<VXPreset>> presets_;
    std::map<const void*, std::vector<std::shared_ptr<VXPreset>>> children_;
    std::unordered_set<const void*> groupItems_;
    std::map<const void*, std::shared_ptr<VXPreset>> presetItems_;
    // The items the outline's rows were made for.
    struct ShownItems {
        int category = -1;
        std::vector<std::shared_ptr<VXPresetGroup>> groups;
        std::vector<std::shared_ptr<VXPreset>> presets;
        std::map<const void*, std::vector<std::shared_ptr<VXPreset>>> children;
        bool valid = false;
    } shown_;

    std::vector<vx::ObserverToken> observers_;
    vx::ObservationToken rawObservation_;
};

}  // namespace vx::ui
