/*
 * Shows presets in an outline under three categories and keeps it in step with the preset manager
 * and the active preset. computeItems builds the lists for the current category, the data source
 * methods serve them to the outline as raw pointers, and reloadData decides between refreshing
 * rows and a full reload. Notifications from outside lead to reloadData or
 * validateOutlineSelection. Selecting a row activates its preset, and the row of the active preset
 * is the expanded one. Renames, deletions and drops go through the manager or the preset objects,
 * not through the lists kept here.
 */
#include "ui/panels/presets/VXPresetsController.h"

#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/BuildVariant.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/presets/VXPresetCellView.h"
#include "ui/panels/presets/VXPresetCommands.h"
#include "ui/toolkit/VXTrashView.h"
#include "ui/toolkit/VXUIImageView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXTitleSegmentedControl.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "ui/toolkit/services/VXControl.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace vx::ui {

const char kVXCategoryIndexKey[] = "VXCategoryIndexKey";
// Names of the groups that reloadData must not expand; headerExpantionChanged writes the list.
const char kVXCollapsedItemsNamesKey[] = "VXCollapsedItemsNames";

namespace {

// One factory for all panels of the process. While it is empty, viewForItem gives group rows no
// view.
VXPresetsController::GroupHeaderFactory& headerFactory() {
    static VXPresetsController::GroupHeaderFactory factory;
    return factory;
}
double& headerHeight() {
    static double height = 24;
    return height;
}

// Names that differ only in case compare as equal, and the stable sorts below then keep the
// manager's order for them.
bool lessIgnoringCase(const std::shared_ptr<VXPreset>& a, const std::shared_ptr<VXPreset>& b) {
    return QString::fromStdString(a->name()).compare(QString::fromStdString(b->name()), Qt::CaseInsensitive) < 0;
}

// Compares object identity, so two presets with the same name are still different.
bool holds(const std::vector<std::shared_ptr<VXPreset>>& list, const std::shared_ptr<VXPreset>& preset) {
    return std::find(list.begin(), list.end(), preset) != list.end();
}

// Gives an empty string when no URL is a local file; the index lookups below answer kNotFound for
// that.
std::string lastFilePath(const QList<QUrl>& urls) {
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
        if (it->isLocalFile()) return it->toLocalFile().toStdString();
    return {};
}

const int kTopHeight = 28;
const int kTrashHeight = 26;
const int kBottomHeight = 34 + kTrashHeight;

}  // namespace

// Affects rows requested from now on; open panels are not reloaded here.
void VXPresetsController::setGroupHeaderFactory(GroupHeaderFactory factory, double rowHeight) {
    headerFactory() = std::move(factory);
    headerHeight() = rowHeight;
}

// A null manager means the shared one, so manager_ can be used without a check everywhere below.
VXPresetsController::VXPresetsController(VXPresetManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager ? manager : &VXPresetManager::sharedManager()) {
    setObjectName("VXPresetsController");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(40, 40, 40));
    setPalette(pal);
    resize(260, 600);

    segments_ = new VXTitleSegmentedControl(this);
    outline_ = new VXOutlineView(this);
    // Rows that draw nothing themselves (group headers, the space below the
    // last row) show the panel's grey.
    QPalette outlinePalette = outline_->palette();
    outlinePalette.setColor(QPalette::Base, QColor(40, 40, 40));
    outlinePalette.setColor(QPalette::Window, QColor(40, 40, 40));
    outline_->setPalette(outlinePalette);
    outline_->viewport()->setPalette(outlinePalette);
    outline_->setFrameShape(QFrame::NoFrame);
    outline_->setDataSource(this);
    outline_->setAcceptDrops(true);
    outline_->viewport()->setAcceptDrops(true);
    // Drag events arrive at the viewport, not at the outline itself, so eventFilter has to watch
    // the viewport to decide on drops.
    outline_->viewport()->installEventFilter(this);
    outline_->setDragDropMode(QAbstractItemView::DropOnly);
    delete_ = new VXButton(this);
    delete_->setTitle(vx::localized("Delete"));
    delete_->setTarget(this);
    delete_->setAction(VXSelector<VXAbstractButton>::of(&VXPresetsController::deleteSelectedPreset));
    reset_ = new VXButton(this);
    reset_->setTitle(vx::localized("Reset"));
    reset_->setTarget(this);
    reset_->setAction(VXSelector<VXAbstractButton>::of(&VXPresetsController::reset));
    for (VXButton* b : {delete_, reset_}) {
        b->setFontColor(QColor(200, 200, 200));
        b->setSelectedFontColor(QColor(255, 208, 98));
        b->setBackgroundColor(QColor(56, 56, 56));
        b->setCornerRadius(3);
    }
    trash_ = new VXTrashView(this);
    trash_->setDelegate(this);

    // The RAW badge is made now and placed when the manager turns RAW.
    auto* badge = new VXUIImageView(this);
    badge->setImage(SkinProvider::shared()->image("quenararaw_logo"));
    // It lies over the trash and the buttons: their labels must not show through its logo.
    badge->setAutoFillBackground(true);
    badge->setPalette(pal);
    badge->hide();
    badge_ = badge;

    // Loading, in order.
    setPresetsEnabled(true);
    auto defaults = vx::UserDefaults::standard();
    // The stored index is applied while the control has no target yet, so this cannot call back
    // into the panel. The first load is made by categoryChanged at the end of the constructor.
    segments_->setSelectedSegmentIndex(defaults->objectForKey(kVXCategoryIndexKey).toInt64(0));
    segments_->setTitles({vx::localized("Default"), vx::localized("Favorites"), vx::localized("Custom")});
    segments_->setTarget(this);
    segments_->setAction(VXSelector<VXControl>::of(&VXPresetsController::categoryChangedBy));

    auto& center = vx::NotificationCenter::defaultCenter();
    auto add = [&](const char* name, const void* sender, std::function<void()> f) {
        // The handlers take nothing from the notification and read the current state again. They
        // capture this, so the observers must not outlive the panel.
        observers_.emplace_back(center.addObserver(name, sender, [f = std::move(f)](const vx::Notification&) { f(); }));
    };
    // The manager re-reads its folders itself when the application comes back.
    add(VXPresetManagerDidReloadPresetsNotification, manager_, [this] { reloadData(); });
    add(VXPresetManagerDidAddPresetNotification, nullptr, [this] { reloadData(); });
    add(VXActivePresetDidChangeNotification, nullptr, [this] { validateOutlineSelection(); });
    add(VXActiveLayerDidChangeNotification, nullptr, [this] { reloadData(); });
    // The handler ignores the value it is given and asks the manager for isRaw.
    rawObservation_ = manager_->observe(VXPresetManager::kIsRawKey, [this](std::string_view) { rawFlagChanged(); });

    categoryChanged();
    outline_->setBecomeFirstResponderOnMouseOver(true);
    layoutViews();
}

// The observers go first because their handlers use this. The outline is a child widget, deleted
// by the QWidget destructor after this class's members are gone, so it must lose its data source
// here.
VXPresetsController::~VXPresetsController() {
    observers_.clear();
    rawObservation_.reset();
    if (outline_ && outline_->dataSource() == this) outline_->setDataSource(nullptr);
}

// isHidden reports the explicit hide or show, so the answer is right even while the panel itself
// is not on screen.
bool VXPresetsController::isBadgeShown() const { return !badge_->isHidden(); }

void VXPresetsController::setPresetsEnabled(bool enabled) {
    if (enabled == presetsEnabled_) return;
    presetsEnabled_ = enabled;
    outline_->setUserInterractionEnabled(enabled);
    auto* effect = new QGraphicsOpacityEffect(outline_);
    effect->setOpacity(enabled ? 1.0 : 0.7);
    // The outline takes over the effect only when it is dimmed. On enabling, null removes the old
    // effect and the one just made was never handed over, so it is deleted below.
    outline_->setGraphicsEffect(enabled ? nullptr : effect);
    if (enabled) delete effect;
    validateButtons();
}

int VXPresetsController::category() const { return int(segments_->selectedSegmentIndex()); }

// Takes the same path as a click on a segment, which also ends in categoryChanged.
void VXPresetsController::setCategory(int category) {
    segments_->setSelectedSegmentIndex(category);
    categoryChanged();
}

// --- Items ---

void VXPresetsController::computeItems() {
    // Everything is rebuilt together: the raw pointers in groupItems_, presetItems_ and children_
    // are the outline's item identities, and they stay valid only while the shared pointers stored
    // beside them keep the objects alive.
    groups_.clear();
    presets_.clear();
    children_.clear();
    groupItems_.clear();
    presetItems_.clear();
    switch (category()) {
    case kDefault:
        groups_ = manager_->currentDefaultPresetsGroups();
        for (const auto& g : groups_) {
            groupItems_.insert(g.get());
            auto list = g->presets();
            for (const auto& p : list) presetItems_[p.get()] = p;
            // The list is moved only after its presets have been indexed.
            children_[g.get()] = std::move(list);
        }
        break;
    case kFavorites:
        presets_ = manager_->favoritePresets();
        std::stable_sort(presets_.begin(), presets_.end(), lessIgnoringCase);
        break;
    case kCustom:
        // Custom shows the presets of the one group with the user folder's name, as a flat list;
        // without such a group it stays empty.
        for (const auto& g : manager_->customPresetGroups())
            if (g->name() == kVXUserPresetsFolderName) {
                presets_ = g->presets();
                break;
            }
        std::stable_sort(presets_.begin(), presets_.end(), lessIgnoringCase);
        break;
    default: break;
    }
    // Covers the two flat categories; in Default presets_ is empty and the groups' presets are
    // already indexed.
    for (const auto& p : presets_) presetItems_[p.get()] = p;
    const auto active = VXLayerCoordinator::activePreset();
    // The active preset alone keeps a tall row. With no active preset nothing equals the null
    // pointer, so every row is collapsed.
    for (auto& [raw, p] : presetItems_) p->setExpanded(p == active);
    itemsValid_ = true;
}

// Like the data source methods, it rebuilds on demand after itemsValid_ was cleared, so callers
// need not care when the lists were made.
const std::vector<std::shared_ptr<VXPresetGroup>>& VXPresetsController::rootGroups() {
    if (!itemsValid_) computeItems();
    return groups_;
}

const std::vector<std::shared_ptr<VXPreset>>& VXPresetsController::rootPresets() {
    if (!itemsValid_) computeItems();
    return presets_;
}

bool VXPresetsController::isGroupItem(const void* item) const { return groupItems_.count(item) != 0; }

// Gives null for a preset item. viewForItem and heightOfRowByItem rely on that to tell the two
// kinds of row apart.
std::shared_ptr<VXPresetGroup> VXPresetsController::groupOf(const void* item) const {
    for (const auto& g : groups_)
        if (g.get() == item) return g;
    return nullptr;
}

std::shared_ptr<VXPreset> VXPresetsController::presetOf(const void* item) const {
    auto it = presetItems_.find(item);
    return it == presetItems_.end() ? nullptr : it->second;
}

// Visits the current category in display order, including presets inside collapsed groups. The
// visitor ends the walk by setting stop, which is tested after each call.
void VXPresetsController::enumeratePresets(
    const std::function<void(const std::shared_ptr<VXPreset>&, bool& stop)>& visitor) {
    bool stop = false;
    if (!itemsValid_) computeItems();
    if (category() == kDefault) {
        for (const auto& g : groups_)
            for (const auto& p : children_[g.get()]) {
                visitor(p, stop);
                if (stop) return;
            }
    } else {
        for (const auto& p : presets_) {
            visitor(p, stop);
            if (stop) return;
        }
    }
}

// --- Outline data source ---

int VXPresetsController::numberOfChildrenOfItem(const void* item) {
    if (!itemsValid_) computeItems();
    // A null item stands for the invisible root: its children are groups in Default and presets in
    // the flat categories.
    if (!item) return int(category() == kDefault ? groups_.size() : presets_.size());
    auto it = children_.find(item);
    return it == children_.end() ? 0 : int(it->second.size());
}

const void* VXPresetsController::childOfItem(int index, const void* item) {
    if (!itemsValid_) computeItems();
    if (!item) {
        // An index past the end yields null instead of reading beyond the list.
        if (category() == kDefault) return index < int(groups_.size()) ? groups_[index].get() : nullptr;
        return index < int(presets_.size()) ? presets_[index].get() : nullptr;
    }
    auto it = children_.find(item);
    if (it == children_.end() || index >= int(it->second.size())) return nullptr;
    return it->second[index].get();
}

bool VXPresetsController::isItemExpandable(const void* item) { return isGroupItem(item); }

// A default group takes a row only one point high, matching viewForItem, which gives it no view.
// Unknown items get the same height.
double VXPresetsController::heightOfRowByItem(const void* item) {
    if (auto g = groupOf(item)) return g->isDefault() ? 1 : headerHeight();
    if (auto p = presetOf(item)) return p->expanded() ? VXPresetCellView::kExpandedHeight : VXPresetCellView::kCellHeight;
    return 1;
}

QWidget* VXPresetsController::viewForItem(const void* item) {
    if (auto g = groupOf(item)) {
        if (g->isDefault() || !headerFactory()) return nullptr;
        VXCellView* header = headerFactory()(*this, g);
        if (!header) return nullptr;
        header->setItem(g);
        header->setTarget(this);
        // The callback holds the group by shared pointer, so it stays alive as long as the header,
        // even if the lists are rebuilt meanwhile.
        header->setRenameCallback([this, g](QString& name, bool& accept) { renameGroup(g, name, accept); });
        return header;
    }
    auto p = presetOf(item);
    if (!p) return nullptr;
    auto* cell = new VXPresetCellView;
    cell->setPresetManager(manager_);
    cell->setTarget(this);
    cell->setLeftItemAction(VXSelector<VXCellView>::of(&VXPresetsController::cellExpantionChanged));
    cell->setIsRaw(manager_->isRaw());
    cell->setAdjustSwitchAction(VXSelector<VXCellView>::of(&VXPresetsController::switchToAdjust), this);
    // The last preset of a group draws no separator. The flat categories leave children_ empty, so
    // there each row draws one.
    bool last = false;
    for (const auto& [group, list] : children_)
        if (!list.empty() && list.back() == p) last = true;
    cell->setDrawSepparator(!last);
    cell->setPreset(p);
    // Must follow setPreset, since contextMenuForCell chooses its commands by the item the cell
    // holds.
    cell->setMenu(contextMenuForCell(cell));
    cell->setRenameCallback([this, p](QString& name, bool& accept) { renamePreset(p, name, accept); });
    return cell;
}

// Does more than answer: it activates the preset as part of the selection. Group rows, a disabled
// panel and the preset that is already active are refused, so selecting the active row again from
// code does not activate it twice.
bool VXPresetsController::shouldSelectItem(const void* item) {
    auto p = presetOf(item);
    if (!p || !presetsEnabled_ || VXLayerCoordinator::activePreset() == p) return false;
    if (auto* cell = cellForPreset(p))
        cell->activate();
    else {
        // Without a cell for the row the panel does the work itself and sets the active layer's
        // opacity to the preset's amount.
        VXLayerCoordinator::activatePreset(p);
        if (auto layer = VXLayerCoordinator::activeLayer()) layer->setOpacity(float(p->amount()));
    }
    makePresetCellViewExpanded(p);
    return true;
}

// Null when the outline has no view for the row or the view is of another kind; callers have to
// check.
VXPresetCellView* VXPresetsController::cellForPreset(const std::shared_ptr<VXPreset>& preset) const {
    return dynamic_cast<VXPresetCellView*>(outline_->viewForItem(preset.get()));
}

// --- Reloading and following the active preset ---

std::vector<std::string> VXPresetsController::collapsedNames() const {
    // A missing value or one that is not an array gives an empty list, and entries that are not
    // strings are skipped.
    std::vector<std::string> names;
    const vx::Value v = vx::UserDefaults::standard()->objectForKey(kVXCollapsedItemsNamesKey);
    if (const vx::Array* list = v.array())
        for (const auto& n : *list)
            if (const std::string* s = n.string()) names.push_back(*s);
    return names;
}

// Rebuilds the lists, then touches the outline as little as possible: when it already shows the
// same objects in the same order, only the cells are refreshed. Notifications arrive often, and a
// full reload would replace every row.
void VXPresetsController::reloadData() {
    itemsValid_ = false;
    computeItems();
    if (outlineShowsItems())
        refreshCells();
    else
        reloadOutline();
    // Only Default has groups to expand.
    if (category() != kDefault) return;
    const auto collapsed = collapsedNames();
    for (const auto& g : groups_) {
        // A listed group is merely left as it is; every other group is expanded again on each
        // reload.
        if (std::find(collapsed.begin(), collapsed.end(), g->name()) != collapsed.end()) continue;
        g->setExpanded(true);
        outline_->expandItem(g.get());
    }
}

void VXPresetsController::reloadOutline() {
    outline_->reloadData();
    // Records what the outline now shows, so the lists must be current when this runs.
    // outlineShowsItems compares against this record.
    shown_ = {category(), groups_, presets_, children_, true};
}

bool VXPresetsController::outlineShowsItems() const {
    // The lists hold pointers, so a change inside a preset does not count, but a change of order
    // does. If favourites A and B become B and C because A was renamed to C, the order differs and
    // the outline is reloaded.
    return shown_.valid && shown_.category == category() && shown_.groups == groups_ && shown_.presets == presets_ &&
           shown_.children == children_;
}

void VXPresetsController::refreshCells() {
    // The rows stay. A row whose preset changed what it shows (name, amount,
    // star, the RAW label) takes it again; the row of the active preset and the
    // one before it take their heights.
    std::vector<const void*> resized;
    enumeratePresets([&](const std::shared_ptr<VXPreset>& p, bool&) {
        if (auto* cell = cellForPreset(p)) {
            cell->setIsRaw(manager_->isRaw());
            if (!cell->showsPresetAsItIs(*p)) cell->setPreset(p);
        }
        // computeItems may have moved the expanded flag to another preset, so the height the
        // outline remembers is compared with the one due now. The changed rows are reported in a
        // single call.
        if (outline_->heightOfItem(p.get()) != heightOfRowByItem(p.get())) resized.push_back(p.get());
    });
    if (!resized.empty()) outline_->noteHeightOfItemsChanged(resized);
}

void VXPresetsController::categoryChangedBy(VXControl*) { categoryChanged(); }

void VXPresetsController::categoryChanged() {
    reloadData();
    outline_->setFocus(Qt::OtherFocusReason);
    // Groups whose own flag says expanded are opened even if reloadData passed them over; outside
    // Default this loop has nothing to do.
    for (const auto& g : groups_)
        if (g->expanded()) outline_->expandItem(g.get());
    validateOutlineSelection();
    auto defaults = vx::UserDefaults::standard();
    // Writes only when the category really changed. A missing value counts as 0, so staying in the
    // first category stores nothing.
    if (defaults->objectForKey(kVXCategoryIndexKey).toInt64(0) != category()) {
        defaults->setObjectForKey(std::int64_t(category()), kVXCategoryIndexKey);
        defaults->synchronize();
    }
    validateButtons();
}

// Brings the outline in line with the active preset: its row is selected and made tall if the
// category has one, otherwise the selection and all tall rows are cleared.
void VXPresetsController::validateOutlineSelection() {
    if (!itemsValid_) computeItems();
    const auto active = VXLayerCoordinator::activePreset();
    if (!active) {
        deselectCurrentCategory();
        validateButtons();
        return;
    }
    active->setExpanded(true);
    bool found = false;
    if (category() == kDefault) {
        for (const auto& g : groups_) {
            // The first group holding the preset settles the question; the break below keeps later
            // groups from being asked.
            if (!holds(children_[g.get()], active)) continue;
            // A preset inside a collapsed group has no row to select.
            found = outline_->isItemExpanded(g.get());
            break;
        }
    } else {
        found = holds(presets_, active);
    }
    if (found) {
        outline_->selectItem(active.get());
        makePresetCellViewExpanded(active);
    } else {
        // Also clears the active preset's own expanded flag set above when its group is collapsed.
        deselectCurrentCategory();
    }
    validateButtons();
}

void VXPresetsController::noteHeights(const std::vector<std::shared_ptr<VXPreset>>& presets) {
    std::vector<const void*> items;
    for (const auto& p : presets) items.push_back(p.get());
    if (!items.empty()) outline_->noteHeightOfItemsChanged(items);
}

// Leaves at most one tall row in the category. The given preset is always reported, even if it was
// tall before; the others only when their flag really changes. A null preset just collapses the
// rest.
void VXPresetsController::makePresetCellViewExpanded(const std::shared_ptr<VXPreset>& preset) {
    std::vector<std::shared_ptr<VXPreset>> changed;
    if (preset) {
        preset->setExpanded(true);
        changed.push_back(preset);
    }
    enumeratePresets([&](const std::shared_ptr<VXPreset>& p, bool&) {
        if (p != preset && p->expanded()) {
            p->setExpanded(false);
            changed.push_back(p);
        }
    });
    noteHeights(changed);
}

// Reports every preset of the category, whether it was tall or not, and then drops the selection.
void VXPresetsController::deselectCurrentCategory() {
    std::vector<std::shared_ptr<VXPreset>> changed;
    enumeratePresets([&](const std::shared_ptr<VXPreset>& p, bool&) {
        p->setExpanded(false);
        changed.push_back(p);
    });
    noteHeights(changed);
    outline_->selectItem(nullptr);
}

void VXPresetsController::cellExpantionChanged(VXCellView* cell) {
    // Asks only for the row height to be read again; the expanded flag behind it is not changed
    // here.
    if (auto* row = dynamic_cast<VXPresetCellView*>(cell))
        if (auto p = row->preset()) noteHeights({p});
}

void VXPresetsController::headerExpantionChanged(const std::shared_ptr<VXPresetGroup>& group, bool expanded) {
    if (!group) return;
    if (expanded)
        outline_->expandItem(group.get());
    else
        outline_->collapseItem(group.get());
    group->setExpanded(expanded);
    const auto active = VXLayerCoordinator::activePreset();
    // For the group with the active preset the stored list is left alone. Opening it brings back
    // the row that validateOutlineSelection could not select while the group was closed.
    if (active && holds(children_[group.get()], active)) {
        if (expanded) outline_->selectItem(active.get());
        return;
    }
    auto names = collapsedNames();
    // Removing the name first keeps it from being listed twice. From A, B, collapsing A gives B,
    // A; expanding B then leaves A.
    names.erase(std::remove(names.begin(), names.end(), group->name()), names.end());
    if (!expanded) names.push_back(group->name());
    vx::Array list;
    for (const auto& n : names) list.emplace_back(n);
    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(std::move(list), kVXCollapsedItemsNamesKey);
    defaults->synchronize();
}

void VXPresetsController::rawFlagChanged() {
    if (manager_->isRaw()) {
        // Shown before layoutViews, which places the badge according to whether it is hidden.
        badge_->show();
        badge_->raise();
        layoutViews();
    } else {
        badge_->hide();
    }
    // The cells carry the RAW state and the default groups are asked from the manager again, so
    // both need a refresh.
    reloadData();
}

// Delete needs an active preset that the manager calls editable; the null test comes first because
// the preset is dereferenced. Reset depends only on the panel being enabled.
void VXPresetsController::validateButtons() {
    const auto active = VXLayerCoordinator::activePreset();
    delete_->setButtonEnabled(active && presetsEnabled_ && manager_->isItemEditable(*active));
    reset_->setButtonEnabled(presetsEnabled_);
}

void VXPresetsController::reset(VXAbstractButton*) { VXLayerCoordinator::resetActiveParameters(); }

void VXPresetsController::switchToAdjust(VXCellView*) {
    if (callback_) callback_();
}

// --- Layout ---

void VXPresetsController::layoutViews() {
    // Stacks the areas from the bottom up around the list. At 260 × 600 the list ends at 600 - 60
    // = 540, the trash takes 543 to 565, and the buttons start at 572 with Reset at x 194.
    const int w = width(), h = height();
    segments_->setGeometry(6, 4, w - 12, kTopHeight - 6);
    const int outlineBottom = h - kBottomHeight;
    outline_->setGeometry(0, kTopHeight, w, outlineBottom - kTopHeight);
    trash_->setGeometry(6, outlineBottom + 3, w - 12, kTrashHeight - 4);
    const int buttons = outlineBottom + kTrashHeight;
    delete_->setGeometry(6, buttons + 6, 60, 22);
    reset_->setGeometry(w - 66, buttons + 6, 60, 22);
    // 285 × 61, 2 points from the right edge, flush with the bottom, its top
    // 2 points above the bottom of the list.
    badge_->setGeometry(w - 2 - kBadgeWidth, outlineBottom - 2, kBadgeWidth, kBadgeHeight);
    if (!badge_->isHidden()) badge_->setGeometry(w - 2 - kBadgeWidth, h - kBadgeHeight, kBadgeWidth, kBadgeHeight);
}

void VXPresetsController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

// --- Commands ---

const QStringList& VXPresetsController::menuTitles() { return VXPresetCommands::menuTitles(); }

// Returns a menu without a parent, or null when the item has no commands. Editable items get the
// full list; an item that is neither a preset nor a group counts as not editable.
QMenu* VXPresetsController::contextMenuForCell(VXCellView* cell) {
    if (!cell) return nullptr;
    const auto p = std::dynamic_pointer_cast<VXPreset>(cell->item());
    const auto g = std::dynamic_pointer_cast<VXPresetGroup>(cell->item());
    const bool editable = p ? manager_->isItemEditable(*p) : g ? manager_->isItemEditable(*g) : false;
    // The cell can be deleted while its menu still exists, so the handlers hold a guarded pointer
    // and do nothing once the row is gone.
    QPointer<VXCellView> row(cell);
    auto* menu = new QMenu;
    if (editable) {
        const auto& titles = menuTitles();
        for (int i = 0; i < titles.size(); ++i) {
            if (g && i == VXPresetCommands::kUpdate) continue;
            // The extension offers no export; every other command keeps its number.
            if constexpr (vx::kExtensionBuild) {
                if (i == VXPresetCommands::kExport) continue;
            }
            QAction* a = menu->addAction(titles[i]);
            // Captures the command number and not the position in the menu, so skipped entries do
            // not shift the ones after them.
            connect(a, &QAction::triggered, this, [this, row, i] {
                if (row) itemSelected(i, row);
            });
        }
        return menu;
    }
    // A group that cannot be edited still gets one command if it is the first of the custom
    // groups.
    const auto users = manager_->customPresetGroups();
    if (g && !users.empty() && users.front() == g) {
        QAction* a = menu->addAction(menuTitles()[VXPresetCommands::kShowInFinder]);
        connect(a, &QAction::triggered, this, [this, row] {
            if (row) itemSelected(VXPresetCommands::kShowInFinder, row);
        });
        return menu;
    }
    delete menu;
    return nullptr;
}

// The command is an index into menuTitles, as set up in contextMenuForCell. Export and update
// apply to presets only.
void VXPresetsController::itemSelected(int command, VXCellView* cell) {
    if (!cell) return;
    const auto p = std::dynamic_pointer_cast<VXPreset>(cell->item());
    const auto g = std::dynamic_pointer_cast<VXPresetGroup>(cell->item());
    switch (command) {
    case VXPresetCommands::kShowInFinder:
        VXPresetCommands::revealInFileManager(p ? p->path() : g ? g->path() : std::string());
        break;
    case VXPresetCommands::kDelete:
        if (p) deletePreset(p);
        break;
    case VXPresetCommands::kRename:
        if (auto* row = dynamic_cast<VXPresetCellView*>(cell))
            row->rename();
        else
            cell->rename();
        break;
    case VXPresetCommands::kExport:
        if (p) VXPresetCommands::exportPreset(*p);
        break;
    case VXPresetCommands::kUpdate:
        if (p) VXPresetCommands::updateWithCurrentSettings(p, kErrorDomain);
        break;
    default: break;
    }
}

void VXPresetsController::deletePreset(const std::shared_ptr<VXPreset>& preset) {
    if (!preset || !VXPresetCommands::confirmDeletion(*preset)) return;
    // Read before the lists are rebuilt. presets_ is filled only in Favorites and Custom, so this
    // is false for a preset shown inside a group.
    const bool wasRoot = holds(presets_, preset);
    // Marked stale before the removal, so whatever asks for items while the manager works gets
    // fresh lists.
    itemsValid_ = false;
    VXPresetCommands::removePreset(*manager_, preset);
    if (wasRoot) {
        // The lists come first, because reloadOutline records them as what is shown.
        computeItems();
        reloadOutline();
    }
    validateButtons();
}

void VXPresetsController::deleteSelectedPreset(VXAbstractButton*) {
    // Goes by the active preset and not by the outline's selection; validateButtons enables the
    // button on the same basis.
    if (auto active = VXLayerCoordinator::activePreset()) deletePreset(active);
}

void VXPresetsController::renamePreset(const std::shared_ptr<VXPreset>& preset, QString& name, bool& accept) {
    const std::string typed = name.toStdString();
    // An unchanged name is accepted at once, without the checks below and without a rename.
    if (typed == preset->name()) {
        accept = true;
        return;
    }
    // all_of is true for an empty string as well, so empty names and names of spaces are both
    // refused, without an alert.
    if (std::all_of(typed.begin(), typed.end(), [](char c) { return c == ' '; })) {
        accept = false;
        return;
    }
    auto alert = [](const std::string& message, const std::string& informative) {
        // Only when no other modal window is up; the name is refused either way.
        if (QApplication::activeModalWidget() || VXDialogService::shared().isModalSessionRunning()) return;
        VXDialogService::Alert a;
        a.messageText = message;
        a.informativeText = informative;
        a.defaultButton = "OК";
        VXDialogService::shared().runModalAlert(a);
    };
    // A ":" would be written as the file name's separator and read back as "/".
    if (!VXPresetManager::isValidNameForPreset(typed)) {
        alert(vx::localized("Can't rename preset").toStdString(),
              vx::localized("The name \"%@\" can't be used").replace("%@", name).toStdString());
        accept = false;
        return;
    }
    // Runs after the validity check, so a name that cannot be used gets its own message and not
    // the one about being taken.
    if (!manager_->canAddPresetWithName(typed)) {
        alert(vx::localized("Can't rename preset").toStdString(),
              vx::localized("This name is already taken").toStdString());
        accept = false;
        return;
    }
    std::string used = typed;
    vx::Error error;
    if (!preset->setNameError(used, &error)) {
        VXDialogService::shared().presentError(error);
        accept = false;
        return;
    }
    // The row receives the name from the variable handed to setNameError, not directly from the
    // typed text.
    name = QString::fromStdString(used);
    accept = true;
}

// Follows renamePreset in how it answers through name and accept, but refuses only an empty name
// itself and leaves everything else to setName, whose error is presented.
void VXPresetsController::renameGroup(const std::shared_ptr<VXPresetGroup>& group, QString& name, bool& accept) {
    std::string typed = name.toStdString();
    if (typed == group->name()) {
        accept = true;
        return;
    }
    if (typed.empty()) {
        accept = false;
        return;
    }
    vx::Error error;
    if (!group->setName(typed, &error)) {
        VXDialogService::shared().presentError(error);
        accept = false;
        return;
    }
    name = QString::fromStdString(typed);
    accept = true;
}

// Searches the custom groups by exact path, whatever category is on screen. The result is the
// position inside the group found; the group is written only on a match.
std::int64_t VXPresetsController::getPresetIndex(std::shared_ptr<VXPresetGroup>* group, const std::string& path) const {
    if (path.empty()) return kNotFound;
    for (const auto& g : manager_->customPresetGroups()) {
        const auto list = g->presets();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->path() == path) {
                if (group) *group = g;
                return std::int64_t(i);
            }
    }
    return kNotFound;
}

std::int64_t VXPresetsController::getGroupIndexForPath(const std::string& path) const {
    if (path.empty()) return kNotFound;
    const auto groups = manager_->customPresetGroups();
    std::error_code ec;
    // equivalent recognises the same folder under another spelling, such as through a symbolic
    // link. With the error code it returns false for a path that does not exist instead of
    // throwing.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->path() == path || std::filesystem::equivalent(groups[i]->path(), path, ec)) return std::int64_t(i);
    return kNotFound;
}

// --- Drops and the trash area ---

std::shared_ptr<VXPreset> VXPresetsController::readDroppedPreset(const std::string& path) const {
    // Reading a preset file of the old format deletes it when it lies in the
    // user's presets folder. A dropped file is the user's own, wherever it
    // lies (a copy just put into that folder too): it is only read here.
    VXPreset::setOldFormatDeletionFolder({});
    auto preset = VXPreset::initWithPath(path);
    // The folder is a static setting shared by all preset reading, so it is put back straight
    // after this one read.
    VXPreset::setOldFormatDeletionFolder(std::filesystem::path(manager_->presetsPath()).parent_path().string());
    return preset;
}

VXPresetsController::DropTarget VXPresetsController::validateDrop(const QMimeData* data, const void* item) {
    DropTarget target;
    // Each refusal returns the target without setting allowed, which is what callers test.
    if (!data || !data->hasUrls()) return target;
    const std::string path = lastFilePath(data->urls());
    // Group folders are turned away before anything is read. This runs on every drag move, so the
    // path checks come ahead of opening a file.
    if (path.empty() || getGroupIndexForPath(path) != kNotFound) return target;
    std::shared_ptr<VXPresetGroup> from;
    // A preset already in a custom group needs no reading. Any other file must load as a preset
    // and have at least one parameter.
    if (getPresetIndex(&from, path) == kNotFound) {
        auto preset = readDroppedPreset(path);
        if (!preset || preset->parameters()->empty()) return target;
    }
    // Only a user group, or a preset row inside one, takes the drop.
    std::shared_ptr<VXPresetGroup> group = groupOf(item);
    // Over a preset row the drop goes to the custom group that contains it; over empty space there
    // is no group and the drop is refused.
    if (!group)
        if (auto p = presetOf(item))
            for (const auto& g : manager_->customPresetGroups())
                if (holds(g->presets(), p)) group = g;
    if (!group) return target;
    // groupOf also finds default groups, so membership in the custom ones is checked separately.
    const auto users = manager_->customPresetGroups();
    if (std::find(users.begin(), users.end(), group) == users.end()) return target;
    if (from && from == group) return target;
    target.allowed = true;
    target.group = group;
    return target;
}

bool VXPresetsController::acceptDrop(const QMimeData* data, const void* item) {
    // Validates again instead of relying on the last drag move, since the lists or the file may
    // have changed by the time of the drop.
    const DropTarget target = validateDrop(data, item);
    if (!target.allowed) return false;
    const std::string path = lastFilePath(data->urls());
    std::shared_ptr<VXPresetGroup> from;
    const std::int64_t index = getPresetIndex(&from, path);
    if (index != kNotFound) {
        if (from == target.group) return false;
        vx::Error error;
        // A preset the manager already knows is moved between groups; a foreign file, below, is
        // read and a new preset is made from its name and parameters.
        if (!manager_->movePreset(from->presets()[std::size_t(index)], from, target.group, &error)) {
            VXDialogService::shared().presentError(error);
            return false;
        }
    } else {
        auto read = readDroppedPreset(path);
        std::shared_ptr<VXPreset> made =
            read ? target.group->createPresetWithName(read->name(), *read->parameters()) : nullptr;
        if (!made) {
            VXDialogService::shared().presentError(
                vx::Error(kVXPresetErrorDomain, -1, vx::localized("Unable to create preset.").toStdString()));
            return false;
        }
    }
    // Opens the receiving group through its flag before reloadData rebuilds the lists.
    target.group->setExpanded(true);
    reloadData();
    return true;
}

// Takes only files and folders that belong to the custom groups; an empty path matches neither.
bool VXPresetsController::trashViewShouldTrashInfo(VXTrashView*, const DraggingInfo& info) {
    const std::string path = lastFilePath(info.urls);
    return getPresetIndex(nullptr, path) != kNotFound || getGroupIndexForPath(path) != kNotFound;
}

bool VXPresetsController::trashViewPerformDragOperation(VXTrashView*, const DraggingInfo& info) {
    const std::string path = lastFilePath(info.urls);
    std::shared_ptr<VXPresetGroup> group;
    const std::int64_t index = getPresetIndex(&group, path);
    // A group's folder is accepted but never deleted here.
    if (index != kNotFound) deletePreset(group->presets()[std::size_t(index)]);
    return true;
}

bool VXPresetsController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent in Qt, so one cast
            // serves the position and the data of each.
            auto* e = static_cast<QDropEvent*>(event);
            const QModelIndex i = outline_->indexAt(e->position().toPoint());
            const void* item = outline_->outlineModel()->itemAtIndex(i);
            if (validateDrop(e->mimeData(), item).allowed)
                e->acceptProposedAction();
            else
                e->ignore();
            // Returning true keeps the view's own drag handling from overriding the answer given
            // here.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QModelIndex i = outline_->indexAt(e->position().toPoint());
            // A failed move or creation has already shown its error inside acceptDrop; the event
            // is then only ignored.
            if (acceptDrop(e->mimeData(), outline_->outlineModel()->itemAtIndex(i)))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vx::ui
