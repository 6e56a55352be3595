// The main window's menus: the Layers menu (mask, layer and brush commands,
// the Blend submenu), the Image menu (crop and rotation), the View items of
// the side panels and the zoom, the File menu's revert and output items,
// undo and redo, the Help menu's acknowledgements; their validation per
// editing mode and their commands.
#include "app/VXDocument.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXAcknowledgementWindow.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXMenuValidation.h"
#include "app/window/VXTipsWindowController.h"
#include "effects/VXBlendModes.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/DispatchQueue.h"
#include "platform/Localization.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtLocalization.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

#include <algorithm>

namespace {

// Menus and items are looked up by keys, not titles, because titles are localized. An item's
// action name sits in QAction::data and leads to its entry in menuCommands_; the optional number
// under this property marks single menus, items and separators.
constexpr const char* kTagProperty = VXHelpMenu::kTagProperty;

// An item without the property reads as 0, so 0 means "no tag" and cannot be used to find an item.
std::int64_t tagOf(const QAction* item) { return item->property(kTagProperty).toLongLong(); }
std::string actionOf(const QAction* item) { return item->data().toString().toStdString(); }

// Looks only at the menu's direct entries, not into submenus, and returns the first match. A null
// menu gives null just as a missing tag does, so callers need a single test.
QAction* findTag(const QMenu* menu, std::int64_t tag) {
    if (!menu) return nullptr;
    for (QAction* item : menu->actions())
        if (tagOf(item) == tag) return item;
    return nullptr;
}

// Reads the tag from the actions in the bar; addTaggedMenu therefore puts it on the menu's own
// action and not on the QMenu.
QMenu* menuWithTag(QMenuBar* bar, std::int64_t tag) {
    for (QAction* item : bar->actions())
        if (tagOf(item) == tag) return item->menu();
    return nullptr;
}

// Menus of the bar are found by tag as the interface file's would be.
QMenu* addTaggedMenu(QMenuBar* bar, const char* title, std::int64_t tag, const char* name) {
    QMenu* menu = bar->addMenu(vx::localized(title));
    menu->setObjectName(name);
    menu->menuAction()->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(tag));
    return menu;
}

// The order carries the meaning: one step forward is one Rotate Right, one step back one Rotate
// Left, and the ends join, so 8 is followed by 1.
constexpr std::int32_t kOrientationCycle[] = {1, 6, 3, 8};

}  // namespace

// --- Building ------------------------------------------------------------------

QAction* VXMainWindowController::addMenuItem(QMenu* menu, const QString& title, const std::string& action,
                                             std::int64_t tag) {
    // The menu becomes the item's parent and owner; code that moves the item to another menu has
    // to change the parent too.
    QAction* item = menu->addAction(title);
    item->setData(QString::fromStdString(action));
    if (tag) item->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(tag));
    // Clicks and shortcuts both arrive through triggered, so each passes the validation in
    // performMenuCommand. The item is also the context object, which ends the connection when the
    // item is destroyed.
    QObject::connect(item, &QAction::triggered, item, [this, item] { performMenuCommand(item); });
    menuItems_.emplace_back(item);
    return item;
}

// Lets other code supply a command after its item was built. An earlier command of the same name
// is replaced, and the items are validated again because one without a command stays disabled.
void VXMainWindowController::registerMenuCommand(const std::string& action, std::function<void()> command) {
    menuCommands_[action] = std::move(command);
    validateMenuItems();
}

// Adds the output items to the existing File menu, then builds View, Image and Layers with their
// commands. The Blend submenu and the removals for plug-in mode come after that, since they search
// the finished menus by tag, and one validation pass closes the work.
void VXMainWindowController::buildEditingMenus() {
    QMenuBar* bar = window_->menuBar();
    const bool plugin = VXSPluginModeManager::sharedManager().isPluginMode();
    // Stores the command without validating, unlike registerMenuCommand; the single
    // validateMenuItems() at the end covers the whole batch.
    auto command = [this](const char* action, std::function<void()> run) { menuCommands_[action] = std::move(run); };

    // File: revert, and the output items (their commands come with the export and print code).
    if (QMenu* file = window_->findChild<QMenu*>("fileMenu")) {
        file->menuAction()->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(4));
        // The new items go in front of the close item. If there is none, this stays null and Qt
        // appends them at the end of the menu.
        QAction* before = nullptr;
        for (QAction* item : file->actions())
            if (item->data().toString() == "performClose:") before = item;
        // addMenuItem can only append, so the three items are made in a temporary menu and then
        // inserted at the wanted place.
        QMenu scratch;
        QAction* revert = addMenuItem(&scratch, vx::localized("Revert to Original"), "revertDocument:");
        QAction* exportItem = addMenuItem(&scratch, vx::localized("Export..."), "export:");
        exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        QAction* print = addMenuItem(&scratch, vx::localized("Print..."), "printDocument:");
        print->setShortcut(QKeySequence::Print);
        for (QAction* item : {revert, exportItem, print}) {
            // removeAction only takes the item off the list and leaves the temporary menu as its
            // parent. Without the new parent set next, the item would be deleted with that menu at
            // the end of this block.
            scratch.removeAction(item);
            item->setParent(file);
        }
        file->insertActions(before, {revert, exportItem, print});
        file->insertSeparator(before);
    }
    command("revertDocument:", [this] { revertDocument(); });
    command("export:", [this] { export_(); });
    command("printDocument:", [this] { printDocument(); });

    // View (tag 6).
    viewMenu_ = addTaggedMenu(bar, "View", 6, "viewMenu");
    struct Zoom {
        const char* title;
        const char* action;
        unsigned state;
        QKeyCombination key;
    };
    for (const Zoom& z : {Zoom{"Double Size", "doubleSize:", 0, Qt::CTRL | Qt::Key_2},
                          Zoom{"Actual Size", "actualSize:", 1, Qt::CTRL | Qt::Key_1},
                          Zoom{"Half Size", "halfSize:", 2, Qt::CTRL | Qt::Key_5},
                          Zoom{"Fit To Screen", "fitToScreen:", 3, Qt::CTRL | Qt::Key_0}}) {
        QAction* item = addMenuItem(viewMenu_, vx::localized(z.title), z.action);
        item->setCheckable(true);
        item->setShortcut(QKeySequence(z.key));
        // The block queued below can run after the window is gone. It holds this weak token and
        // touches the window only while the token has not expired.
        std::weak_ptr<bool> alive = alive_;
        // Copied out of the row because the table lasts only as long as the loop, while the
        // command runs much later.
        const unsigned state = z.state;
        command(z.action, [this, alive, state] {
            // After the current event, as the selector's segments do.
            vx::DispatchQueue::main()->async([this, alive, state] {
                if (!alive.expired()) setZoomState(state);
            });
        });
    }
    // Steps of the canvas's own zoom, about the middle of the view.
    addMenuItem(viewMenu_, vx::localized("Zoom In"), "zoomIn:")
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addMenuItem(viewMenu_, vx::localized("Zoom Out"), "zoomOut:")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    command("zoomIn:", [this] { preview_->controller().zoomIn(); });
    command("zoomOut:", [this] { preview_->controller().zoomOut(); });
    viewMenu_->addSeparator();
    // The tags on this item and the next are what removeZoomPreviewMenuItem and
    // removeClippingMenuItem search for, so they have to change together.
    addMenuItem(viewMenu_, vx::localized("Navigator"), "showNavigator:", 4456554)->setCheckable(true);
    addMenuItem(viewMenu_, vx::localized("Show Clipping"), "showClipping:", 1381139662);
    addMenuItem(viewMenu_, vx::localized("Single View Mode"), "toggleSingleViewMode:")->setCheckable(true);
    command("showNavigator:", [this] { showNavigator(); });
    command("showClipping:", [this] { showClipping(); });
    command("toggleSingleViewMode:", [this] { toggleSingleViewMode(menuItemWithAction("toggleSingleViewMode:")); });
    viewMenu_->addSeparator();
    addMenuItem(viewMenu_, vx::localized("Presets"), "onPresetClick:");
    addMenuItem(viewMenu_, vx::localized("Adjust"), "onAdjustClick:");
    addMenuItem(viewMenu_, vx::localized("Show Color Temperature"), "onShowColorTemperature:");
    command("onPresetClick:", [this] { onPresetClick(); });
    command("onAdjustClick:", [this] { onAdjustClick(); });
    command("onShowColorTemperature:", [this] { onShowColorTemperature(); });

    // Image (tag 1382541502): crop and the rotation items.
    imageMenu_ = addTaggedMenu(bar, "Image", 1382541502, "imageMenu");
    QAction* crop = addMenuItem(imageMenu_, vx::localized("Crop"), "onCropButton:");
    crop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    command("onCropButton:", [this, crop] { onCropButton(crop); });
    imageMenu_->addSeparator();
    // The tag marks the start of a run of three entries, Rotate Left, Rotate Right and the
    // separator after them, which removeRotationMenuItems takes out by position. Adding an entry
    // between them would change what gets removed.
    QAction* left = addMenuItem(imageMenu_, vx::localized("Rotate Left"), "rotateLeft:", 43534534534);
    left->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    QAction* right = addMenuItem(imageMenu_, vx::localized("Rotate Right"), "rotateRight:");
    right->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    imageMenu_->addSeparator();
    command("rotateLeft:", [this] { rotateLeft(); });
    command("rotateRight:", [this] { rotateRight(); });

    // Layers (tag 400000).
    layersMenu_ = addTaggedMenu(bar, "Layers", 400000, "layersMenu");
    // validateMenuItems finds this item by its tag to set the check mark from the layer stack.
    QAction* show = addMenuItem(layersMenu_, vx::localized("Show Mask"), "showMask:", 401301);
    show->setCheckable(true);
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    addMenuItem(layersMenu_, vx::localized("Clear Mask"), "clearMask:");
    addMenuItem(layersMenu_, vx::localized("Invert Mask"), "invertMask:")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    addMenuItem(layersMenu_, vx::localized("Fill Mask"), "fillMask:");
    layersMenu_->addSeparator();
    addMenuItem(layersMenu_, vx::localized("Copy Mask"), "copyLayerMask:");
    addMenuItem(layersMenu_, vx::localized("Paste Mask"), "pasteLayerMask:");
    addMenuItem(layersMenu_, vx::localized("Copy Settings"), "copyLayerSettings:");
    addMenuItem(layersMenu_, vx::localized("Paste Settings"), "pasteLayerSettings:");
    layersMenu_->addSeparator();
    addMenuItem(layersMenu_, vx::localized("Duplicate Layer"), "duplicateLayer:")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    addMenuItem(layersMenu_, vx::localized("Use Original Source"), "useOriginalSource:")->setCheckable(true);
    // The Blend submenu goes right after this one; both marks go together.
    QAction* blendMark = layersMenu_->addSeparator();
    blendMark->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(412000));
    QAction* brushMark = layersMenu_->addSeparator();
    brushMark->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(414000));
    // The bare bracket keys size the brush, while the same keys with Ctrl rotate the image.
    addMenuItem(layersMenu_, vx::localized("Increase Brush Size"), "increaseBrushSize:")->setShortcut(QKeySequence(Qt::Key_BracketRight));
    addMenuItem(layersMenu_, vx::localized("Decrease Brush Size"), "decreaseBrushSize:")->setShortcut(QKeySequence(Qt::Key_BracketLeft));
    addMenuItem(layersMenu_, vx::localized("Increase Brush Softness"), "increaseBrushSoftness:")
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_BraceRight));
    addMenuItem(layersMenu_, vx::localized("Decrease Brush Softness"), "decreaseBrushSoftness:")
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_BraceLeft));
    QAction* smart = addMenuItem(layersMenu_, vx::localized("Smart Erase"), "smartEraseSwitch:");
    smart->setCheckable(true);
    // Reads the mark when the command runs; by then performMenuCommand has put back the state the
    // click produced.
    command("smartEraseSwitch:", [this, smart] { smartEraseSwitch(smart->isChecked()); });
    command("showMask:", [this] { showMask(); });
    command("clearMask:", [this] { clearMask(); });
    command("invertMask:", [this] { invertMask(); });
    command("fillMask:", [this] { fillMask(); });
    command("copyLayerMask:", [this] { copyLayerMask(); });
    command("pasteLayerMask:", [this] { pasteLayerMask(); });
    command("copyLayerSettings:", [this] { copyLayerSettings(); });
    command("pasteLayerSettings:", [this] { pasteLayerSettings(); });
    command("duplicateLayer:", [this] { duplicateLayer(); });
    command("increaseBrushSize:", [this] { increaseBrushSize(); });
    command("decreaseBrushSize:", [this] { decreaseBrushSize(); });
    command("increaseBrushSoftness:", [this] { increaseBrushSoftness(); });
    command("decreaseBrushSoftness:", [this] { decreaseBrushSoftness(); });
    command("doUndo:", [this] { doUndo(); });
    command("doRedo:", [this] { doRedo(); });
    // The item's own state drives these two.
    for (const char* action : {"useOriginalSource:", "selectBlendMode:"}) command(action, [] {});

    // Item states are worked out from the window and the document on demand, so each menu is
    // validated again just before it opens.
    for (QMenu* menu : {viewMenu_, imageMenu_, layersMenu_})
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { validateMenuItems(); });

    addBlendModeMenuIfNeeded();
    updateKeyEquivalentForToggleStylesMenuItem();
    validateMoveToAndRenameMenuItems();
    // A plug-in run loses these entries from the menus only; their commands stay in menuCommands_.
    if (plugin) {
        for (std::int64_t tag : {300, 299})
            if (QAction* item = findTag(imageMenu_, tag)) imageMenu_->removeAction(item);
        removeInstallPluginsMenu();
        removeRotationMenuItems();
    }
    // The item follows the layer stack's show-mask switch.
    show->setChecked(false);
    // Needed even though nothing has been opened yet: it settles the enabled state that shortcuts
    // meet before the first menu is shown.
    validateMenuItems();
}

// Can be called repeatedly: it returns if the submenu is already there, and also if the separator
// that marks its place is missing.
void VXMainWindowController::addBlendModeMenuIfNeeded() {
    if (!layersMenu_ || layersMenu_->findChild<QMenu*>("blendMenu")) return;
    QAction* mark = findTag(layersMenu_, 412000);
    if (!mark) return;
    auto* blend = new QMenu(vx::localized("Blend"), layersMenu_);
    blend->setObjectName("blendMenu");
    for (std::int32_t mode : Quorral_Blend_Modes) {
        // The mode number doubles as the item's tag, which selectBlendMode reads back. All these
        // items share one action name, so the tag alone tells them apart.
        QAction* item = addMenuItem(blend, vx::localized(ZR_BlendName(mode)), "selectBlendMode:", mode);
        // addMenuItem leaves out a tag of 0, so the property is set here whatever the mode's
        // number is.
        item->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(mode));
        item->setCheckable(true);
    }
    QObject::connect(blend, &QMenu::aboutToShow, blend, [this] { validateMenuItems(); });
    // Qt inserts before a given action, so the one after the mark is needed. In the menu as built
    // that is the second separator (414000), which puts Blend between the two. If the mark were
    // last, next would be null and the submenu would be appended.
    const auto actions = layersMenu_->actions();
    const auto at = std::find(actions.begin(), actions.end(), mark);
    QAction* next = (at != actions.end() && at + 1 != actions.end()) ? *(at + 1) : nullptr;
    layersMenu_->insertMenu(next, blend);
}

void VXMainWindowController::updateKeyEquivalentForToggleStylesMenuItem() {
    // The styles command is not built, so there is no item to give a key.
    if (QAction* item = findTag(viewMenu_, 514000)) item->setShortcut(QKeySequence(Qt::Key_Tab));
}

// actions() returns a list of its own, so taking items off the menu inside the loop does not
// disturb the iteration.
void VXMainWindowController::validateMoveToAndRenameMenuItems() {
    // Documents here cannot be renamed or moved in place.
    if (QMenu* file = window_->findChild<QMenu*>("fileMenu"))
        for (QAction* item : file->actions())
            if (item->data().toString() == "renameDocument:" || item->data().toString() == "moveDocument:")
                file->removeAction(item);
}

// Does nothing if either the menu or the item is absent.
void VXMainWindowController::removeInstallPluginsMenu() {
    if (QMenu* menu = menuWithTag(window_->menuBar(), 170913133409))
        if (QAction* item = findTag(menu, 170913133442)) menu->removeAction(item);
}

void VXMainWindowController::removeRotationMenuItems() {
    QAction* first = findTag(imageMenu_, 43534534534);
    if (!first) return;
    // A copy of the list, so the positions hold while items leave the menu. With Crop, separator,
    // Rotate Left, Rotate Right, separator, the start is 2 and entries 2, 3 and 4 go. The bound
    // stops at the end of the list if fewer than three are left.
    auto actions = imageMenu_->actions();
    const auto at = std::find(actions.begin(), actions.end(), first) - actions.begin();
    for (auto i = at; i < std::min<qsizetype>(at + 3, actions.size()); ++i) imageMenu_->removeAction(actions[i]);
}

void VXMainWindowController::removeClippingMenuItem() {
    if (QAction* item = findTag(viewMenu_, 1381139662)) viewMenu_->removeAction(item);
}

// The tag is that of the Navigator item in the View menu.
void VXMainWindowController::removeZoomPreviewMenuItem() {
    if (QAction* item = findTag(viewMenu_, 4456554)) viewMenu_->removeAction(item);
}

// The item stays when isEnglighLocale() returns true; otherwise the entry tagged 9 is taken off
// the Help menu, if both exist.
void VXMainWindowController::removeTipsMenuItem() {
    if (VXTipsWindowController::isEnglighLocale()) return;
    if (QMenu* help = VXHelpMenu::helpMenu(window_->menuBar()))
        if (QAction* item = findTag(help, 9)) help->removeAction(item);
}

// Call this only after the Blend submenu is in place: addBlendModeMenuIfNeeded finds its position
// by the first of these marks and adds nothing without it.
void VXMainWindowController::removeRedundantMenuItemsInLayersMenu() {
    for (std::int64_t tag : {412000, 414000})
        if (QAction* item = findTag(layersMenu_, tag)) layersMenu_->removeAction(item);
}

// Returns the first match in order of creation. For "selectBlendMode:", which many items share,
// that is just the first blend item, so use the tag there.
QAction* VXMainWindowController::menuItemWithAction(const std::string& action) const {
    for (const auto& item : menuItems_)
        if (item && actionOf(item) == action) return item;
    return nullptr;
}

// Items made by addMenuItem are tried first, the blend items with their mode numbers among them.
// The three menus are searched afterwards for entries made in another way, such as the tagged
// separators.
QAction* VXMainWindowController::menuItemWithTag(std::int64_t tag) const {
    for (const auto& item : menuItems_)
        if (item && tagOf(item) == tag) return item;
    for (QMenu* menu : {viewMenu_, imageMenu_, layersMenu_})
        if (QAction* item = findTag(menu, tag)) return item;
    return nullptr;
}

// --- Validation --------------------------------------------------------------------

bool VXMainWindowController::validateMenuItem(QAction* item) {
    // Collects the state of window, document and active layer into a Context and leaves the
    // decision to VXMenuValidation. The return value is the enabled state; a check mark may be
    // changed on the way, so calling this is not free of side effects.
    if (!item || !contentAlive()) return false;
    const std::string action = actionOf(item);
    VXMenuValidation::Context c;
    c.pluginMode = VXSPluginModeManager::sharedManager().isPluginMode();
    if (QMenu* file = window_->findChild<QMenu*>("fileMenu")) c.inFileMenu = file->actions().contains(item);
    c.crop = isCropMode();
    c.gradient = isGradientMode();
    c.brushBarShown = isBrushBarVisible();
    c.maskStrokeInProgress = maskStrokeInProgress();
    // Without a document the undo and redo fields keep the defaults of the Context.
    if (document_) {
        c.canUndo = document_->undoManager().canUndo();
        c.canRedo = document_->undoManager().canRedo();
    }
    c.specialState = specialModeActive();
    c.canPasteMask = VXLayerCoordinator::canPasteMask();
    c.canPasteParameters = VXLayerCoordinator::canPasteParameters();
    c.singleViewMode = sidePanel_->singleViewMode();
    // A stack whose photograph is still loading has no layer commands (and is
    // not made for them: that would wait for the engine's queue).
    auto engine = document_ ? document_->layerController() : nullptr;
    if (engine && !engine->image()) engine = nullptr;
    c.canAddLayer = engine && engine->canAddLayer();
    // The index is filled in only if the active layer belongs to this document's stack; the third
    // layer there gives 2. The source and blend mode are taken from the active layer even when no
    // stack is available.
    if (auto layer = VXLayerCoordinator::activeLayer()) {
        if (engine) {
            const auto& layers = engine->layers();
            const auto at = std::find(layers.begin(), layers.end(), layer);
            if (at != layers.end()) c.activeLayerIndex = std::size_t(at - layers.begin());
        }
        c.usesOriginalSource = layer->useOriginalSource();
        c.blendMode = layer->blendMode();
    }
    if (zoomPreviewButton_) {
        c.navigatorButtonEnabled = zoomPreviewButton_->buttonEnabled();
        c.navigatorButtonPushed = zoomPreviewButton_->pushed();
    }
    // Without the zoom selector the last remembered zoom state stands in for the selected segment.
    c.zoomSegment = zoomSegmentedControl_ ? int(zoomSegmentedControl_->selectedSegmentIndex()) : int(previousZoomState_);
    // No application of another platform is installed here.
    c.isInstalled = [](const std::string&) { return false; };
    const auto result = VXMenuValidation::validateMenuItem(action, tagOf(item), c);
    // An empty result leaves the mark as it is. setChecked emits toggled but not triggered, so
    // setting the mark here does not start the command.
    if (result.checked && item->isCheckable()) item->setChecked(*result.checked);
    // A command nobody provides stays off.
    return result.enabled && menuCommands_.count(action) > 0;
}

void VXMainWindowController::validateMenuItems() {
    for (const auto& item : menuItems_)
        if (item) item->setEnabled(validateMenuItem(item));
    // Comes after the loop so that the layer stack has the last word on this mark, whatever the
    // validation set. Without a document the mark is off.
    if (QAction* show = menuItemWithTag(401301))
        show->setChecked(document_ && document_->layerController()->showMask());
}

void VXMainWindowController::performMenuCommand(QAction* item) {
    // A shortcut may fire before anything revalidated the item. Validating
    // resets a check mark the click has just flipped; the command wants the flip.
    const bool flipped = item->isChecked();
    // A command that is no longer allowed ends here, and the item is greyed at once instead of at
    // the next opening of the menu.
    if (!validateMenuItem(item)) {
        item->setEnabled(false);
        return;
    }
    // Example: the layer does not use the original source and the user clicks that item. Qt checks
    // it, validation clears it again to match the layer, and this line restores the check, so
    // useOriginalSource reads true.
    if (item->isCheckable()) item->setChecked(flipped);
    const std::string action = actionOf(item);
    // These two need the item itself, which the stored commands do not receive. Their entries in
    // menuCommands_ are empty and exist only so that validation finds a command.
    if (action == "useOriginalSource:") useOriginalSource(item);
    else if (action == "selectBlendMode:") selectBlendMode(item);
    else if (auto it = menuCommands_.find(action); it != menuCommands_.end()) it->second();
    // The command may have changed anything the validation reads, so enabled states and check
    // marks are brought up to date at once.
    validateMenuItems();
}

// --- Layer and mask commands -------------------------------------------------------------

void VXMainWindowController::copyLayerMask() { VXLayerCoordinator::copyLayerMask(); }
void VXMainWindowController::pasteLayerMask() { VXLayerCoordinator::pasteLayerMask(); }
void VXMainWindowController::copyLayerSettings() { VXLayerCoordinator::copyLayerParameters(); }
void VXMainWindowController::pasteLayerSettings() { VXLayerCoordinator::pasteLayerParameters(); }

void VXMainWindowController::duplicateLayer() {
    auto layer = VXLayerCoordinator::activeLayer();
    if (!document_ || !layer) return;
    auto engine = document_->layerController();
    // The stack is asked again here, so a call that did not come through the menu's validation
    // also respects its answer.
    if (engine->canAddLayer()) engine->insertCopiedLayer(layer, layer);
}

void VXMainWindowController::useOriginalSource(QAction* item) {
    // A checkable item has flipped itself already; the layer follows the item.
    const bool on = item->isCheckable() ? item->isChecked() : !item->isChecked();
    if (!item->isCheckable()) item->setChecked(on);
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setUseOriginalSource(on);
}

void VXMainWindowController::selectBlendMode(QAction* item) {
    // The tag was made from a 32-bit mode number, so the conversion back loses nothing.
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setBlendMode(std::int32_t(tagOf(item)));
}

void VXMainWindowController::smartEraseSwitch(bool on) {
    if (!document_) return;
    // The switch goes to the masks of the whole stack, not just to the active layer's.
    for (const auto& layer : document_->layerController()->layers())
        if (auto mask = layer->mask()) mask->setSmartMode(on);
}

// The mask and brush commands from here on work through the brush bar and do nothing while there
// is none; fillMask is the exception.
void VXMainWindowController::clearMask() {
    if (brushBar_) brushBar_->clearMask();
}
void VXMainWindowController::showMask() {
    // Toggles the state behind the mark and ignores the item's own flip. The mark is read back
    // from the layer stack in the validateMenuItems() that follows the command.
    if (brushBar_) brushBar_->toggleShowMask();
}
void VXMainWindowController::invertMask() {
    if (brushBar_) brushBar_->invertMask();
}
// Works without a brush bar too, by filling the active layer's mask directly. revertDocument
// relies on this, as it can run when no bar exists.
void VXMainWindowController::fillMask() {
    if (brushBar_) brushBar_->fillMask();
    else if (auto layer = VXLayerCoordinator::activeLayer())
        if (auto mask = layer->mask()) mask->fillMask();
}
void VXMainWindowController::increaseBrushSize() {
    if (brushBar_) brushBar_->increaseRadius();
}
void VXMainWindowController::decreaseBrushSize() {
    if (brushBar_) brushBar_->decreaseRadius();
}
void VXMainWindowController::increaseBrushSoftness() {
    if (brushBar_) brushBar_->increaseSoftness();
}
void VXMainWindowController::decreaseBrushSoftness() {
    if (brushBar_) brushBar_->decreaseSoftness();
}

// --- Rotation -------------------------------------------------------------------------------

std::int32_t VXMainWindowController::orientationAfterRotation(std::int32_t orientation, int step) {
    // Steps through the cycle with wrap-around. From 8, one step right gives index 3 + 1 = 4,
    // which wraps to 0 and so to 1. An orientation of 0 is not in the list, counts as index 0, and
    // turned right gives 6.
    const auto* at = std::find(std::begin(kOrientationCycle), std::end(kOrientationCycle), orientation);
    // An orientation outside the cycle (an archive without one reads 0) turns from upright.
    const int index = at == std::end(kOrientationCycle) ? 0 : int(at - std::begin(kOrientationCycle));
    // In C++ the remainder of a negative number is negative, hence the added 4. Turning left from
    // 1 gives -1 % 4 = -1, then 3, which is orientation 8.
    const int turned = ((index + step) % 4 + 4) % 4;
    return kOrientationCycle[turned];
}

void VXMainWindowController::rotateLeft() { rotateBy(-1); }
void VXMainWindowController::rotateRight() { rotateBy(1); }

void VXMainWindowController::rotateBy(int step) {
    if (!document_) return;
    auto engine = document_->layerController();
    engine->setOrientation(orientationAfterRotation(engine->orientation(), step));
}

// --- Revert, undo and redo ----------------------------------------------------------------------

void VXMainWindowController::revertDocument() {
    if (!document_) return;
    // A local handle, so the engine and the undo manager used below belong to one document
    // throughout, even if document_ changes during the revert.
    auto document = document_;
    auto engine = document->layerController();
    auto& undo = document->undoManager();
    overriddenProgressMessage_ = kRevertingTitle;
    // Whatever the following steps register for undo lands in one group, so the revert is undone
    // as a unit. Each begin needs the endUndoGrouping() below, so do not return in between.
    undo.beginUndoGrouping();
    VXLayerCoordinator::resetAllPresets();
    engine->setOrientation(1);
    engine->resetParameters();
    engine->resetCropDescription();
    // Runs after the engine's reset so that the crop bar receives the reset values. It gets a
    // copy, which keeps its later edits away from the engine's own description.
    if (auto crop = engine->cropDescription()) cropBarController()->setCropDescription(crop->copy());
    preview_->controller().resetGradientView();
    // Iterates over a copy, because removeLayer changes the engine's list. It goes from the last
    // layer to the first and spares the front one: with A, B, C, first C and then B is removed and
    // A stays.
    const auto layers = engine->layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (*it != layers.front()) engine->removeLayer(*it);
    // Comes after the removals, so that the fill is applied to what is left of the stack.
    fillMask();
    toggleActionState(vx::canvas::VXPreviewController::kNone);
    // Undoing the revert shows its own title on the progress sheet.
    std::weak_ptr<bool> alive = alive_;
    // Must be registered before the group is closed to belong to the revert. The document's undo
    // manager may keep this block longer than the window lives, hence the token check before the
    // member is touched.
    undo.registerUndo(this, [this, alive] {
        if (!alive.expired()) overriddenProgressMessage_ = kProcessingTitle;
    });
    undo.endUndoGrouping();
    // The reverting title applies only while the steps above run.
    overriddenProgressMessage_.reset();
    // The panel is reloaded last so that its controls show the values after the reset.
    sidePanel_->reloadCurrentTab();
    validateMenuItems();
}

void VXMainWindowController::doUndo() {
    // Undo is refused during a mask stroke, because it would change the mask while the stroke is
    // still writing to it. The check is repeated here for calls that bypass the menu; doRedo keeps
    // the same rule.
    if (!document_ || maskStrokeInProgress()) return;
    document_->undoManager().undo();
}

void VXMainWindowController::doRedo() {
    if (!document_ || maskStrokeInProgress()) return;
    document_->undoManager().redo();
}

// --- Side-panel commands ----------------------------------------------------------------------

void VXMainWindowController::onShowColorTemperature() {
    sidePanel_->setColorTempersatureHidden(!sidePanel_->isColorTemperatureHidden());
}

void VXMainWindowController::onPresetClick() { sidePanel_->setPresetsMode(); }

void VXMainWindowController::onAdjustClick() { sidePanel_->setAdjustMode(); }

// --- Help and information ------------------------------------------------------------------------

void VXMainWindowController::addAcknowledgementsItem() {
    QMenu* help = VXHelpMenu::helpMenu(window_->menuBar());
    // The lookup by action name makes a second call harmless: the item is not added twice.
    if (!help || menuItemWithAction("showAcknowledgments:")) return;
    // Beside the about box, below the separator.
    QAction* about = nullptr;
    for (QAction* item : help->actions())
        if (item->objectName() == "about") about = item;
    QAction* item = addMenuItem(help, vx::localized("Acknowledgements"), "showAcknowledgments:");
    item->setObjectName("acknowledgementsMenuItem");
    // On macOS, Qt can move an item into the application menu because of its title. NoRole keeps
    // this one in Help whatever the translation says.
    item->setMenuRole(QAction::NoRole);
    if (about) {
        // addMenuItem has appended the item at the end. Removing it only takes it off the list, as
        // the Help menu remains its parent, so the same item can be put back in front of the about
        // entry.
        help->removeAction(item);
        help->insertAction(about, item);
    }
    // Stored without a validation pass; the next validateMenuItems() takes it into account, and a
    // click validates the item anyway.
    menuCommands_["showAcknowledgments:"] = [this] { showAcknowledgments(); };
}

void VXMainWindowController::showAcknowledgments() { VXAcknowledgementWindow::showInWindow(window_.get()); }
