#pragma once
// The one editing window, as far as the application shell lays it out: the
// top bar (36 pt, the document's name), the canvas slot, the side-panel slot
// (right), the info bar slot (bottom) and the File and Edit menus. Binding a
// document shows the "Processing..." sheet while the photograph decodes; a
// photograph that cannot be decoded is reported and the open window comes
// back. The canvas, the side panels and the info bar are placed into their
// slots by the pieces that build them (canvasSlot(), ...); the canvas slot
// holds the photo area, which renders the document's layer stack.

#include "app/window/VXDocumentWindowController.h"
#include "app/window/VXMainWindowKeys.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "ui/canvas/MaskStrokePhase.h"
#include "ui/canvas/crop/VXCropBarModel.h"
#include "ui/panels/brush/VXBrushControlController.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenu;
class VXDocumentController;
class VXShareActions;
class VXBatchWindow;
class VXExportCommands;
class VXImage;
class VXPreset;
class VXLayer;
class VXBrushBar;
class VXMenuValidation;
class VXTipsWindowController;

namespace vx::ui {
class VXBrushContextController;
class VXCropBarController;
class VXButton;
class VXExifInfoBarController;
class VXLineProgressView;
class VXSegmentedControl;
class VXTopBarView;
class VXPresetsAdjustController;
class VXPresetCollectionController;
class VXPresetsController;
}

namespace vx::canvas {
class VXPreviewView;
}

class VXMainWindowController final : public VXDocumentWindowController {
public:
    static constexpr int kTopBarHeight = 36;
    static constexpr int kInfoBarHeight = 36;
    static constexpr int kSidePanelWidth = 260;
    static constexpr const char* kProcessingTitle = "Processing...";

    explicit VXMainWindowController(VXDocumentController* documentController);
    ~VXMainWindowController() override;

    QMainWindow* window() const;
    // The top bar's slot, tiled with the window's pattern, and the bar the
    // program's top-bar interface built in it, edge to edge.
    QWidget* topBar() const { return topBar_; }
    vx::ui::VXTopBarView* topBarView() const { return topBarView_; }
    // The bar's row, which holds the window's top-bar buttons.
    QHBoxLayout* topBarLayout() const;
    QWidget* canvasSlot() const { return canvasSlot_; }
    // The photo area in the canvas slot.
    vx::canvas::VXPreviewView* previewView() const { return preview_; }
    QWidget* sidePanelSlot() const { return sidePanelSlot_; }
    // The side panel (presets and adjust tabs) placed in the side-panel slot.
    vx::ui::VXPresetsAdjustController* sidePanel() const { return sidePanel_; }
    QWidget* infoBarSlot() const { return infoBarSlot_; }
    // The preset grid strip between the canvas and the info bar.
    vx::ui::VXPresetCollectionController* presetCollectionController() const { return presetCollection_; }

    void setDocument(std::shared_ptr<VXDocument> document) override;
    // Called on the main thread when a bound document's load completes: opened
    // once the photo is in the window with its proposed preset applied (the
    // first moment its edit can be handed on), not opened when it failed.
    void setLoadFinishedHandler(std::function<void(const std::shared_ptr<VXDocument>&, bool opened)> handler) {
        loadFinishedHandler_ = std::move(handler);
    }
    // The window's title and the top bar's label name the document's file.
    void synchronizeWindowTitleWithDocumentName() override;
    std::shared_ptr<VXDocument> document() const override { return document_; }
    bool isWindowVisible() const override;
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    bool hasAttachedSheet() const override;
    // The crop button is pushed; the brush bar is in gradient mode.
    bool isCropMode() const override;
    bool isGradientMode() const override;

    // The preset proposed for a photograph that has just loaded: the built-in
    // preset with the remembered hash; else, unless the document brings its
    // own edit back, the preset of the photo's kind (RAW or not) for its ISO
    // speed (truncated; VXPresetManager::defaultPresetForImage); a preset a
    // host run names (owner 0, name and identifier) replaces either when it
    // exists, as the preset of that name for the photo's kind. Null: none.
    static std::shared_ptr<VXPreset> proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                    const VXImage& image);
    // The same for a photo's ISO speed (as read, fractions too) and origin,
    // from the current default group.
    static std::shared_ptr<VXPreset> proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                    float isoSpeed, bool appleMobile);

    // Where sheets hang: the y of the top bar's lower edge in the window.
    int sheetEdge() const;
    // The size a resize from current to proposed may take: the current one
    // while a progress sheet is up.
    QSize windowWillResize(QSize current, QSize proposed) const;
    // A resize that happened; one that was not allowed is undone.
    void windowDidResize(QSize previous);

    // The window's close button: unsaved changes are offered for saving, the
    // document closes and the open window comes back. False when kept open.
    bool windowShouldClose();

    // The plug-in run's Apply and Cancel buttons (plug-in mode only).
    void applyPlugin();
    void cancelPlugin();
    // The batch window (one per main window, kept between openings).
    void openBatchProcessingWindow();
    VXBatchWindow* batchWindow() const { return batchWindow_.get(); }
    // The plug-in installation window on this window (not in a host's run);
    // the canvas's gradient cursor is off while it is up.
    void installPlugins();
    // The Share menu's actions (none in a host's run); its "Export..." item
    // calls the handler given to setExportHandler().
    VXShareActions* shareActions() const { return shareActions_.get(); }

    // --- Action states (VXMainWindowControllerStates.cpp) ------------------
    // 0 none, 1 brush, 2 erase, 3 gradient, 4 crop; held by the preview
    // controller. Gradient and crop are special: entering them is no undo
    // step, and undo and redo are off while they last.
    static constexpr const char* kOverlayChangedNotification = "VXOverlayChangedNotification";
    static constexpr const char* kCroppingTitle = "Cropping...";
    static constexpr const char* kRevertingTitle = "Reverting...";
    std::int8_t actionState() const;
    void toggleActionState(std::int8_t state);
    void configureForActionState(std::int8_t state);
    static bool isActionStateSpecial(std::int8_t state);
    bool specialModeActive() const;
    std::int8_t previousActionState() const { return previousActionState_; }
    bool zoomPreviewWasVisible() const { return zoomPreviewWasVisible_; }
    void validateActionStateButtons(std::int8_t state);
    // Pushed: changes to the state; otherwise only pushes the button.
    void toggleMaskControlButton(QAbstractButton* button, std::int8_t state);
    // The crop button's action; any other sender (the menu item) flips the
    // button first. Takes effect once the queued renders have finished.
    void onCropButton(QObject* sender);
    void validateUndoRedo();

    // The columns of the per-state table, each one operation.
    void setGeneralControlButtonsEnabled(bool enabled);
    bool generalControlButtonsEnabled() const { return generalControlButtonsEnabled_; }
    void setGradientModeEnabled(bool enabled);
    bool isGradientModeEnabled() const;
    void setEraseMaskEnabled(bool enabled);
    bool isEraseMaskEnabled() const;
    void setExifViewVisible(bool visible);
    bool isExifViewVisible() const;
    void setBrushViewVisible(bool visible);
    bool isBrushBarVisible() const;
    void setCropBarVisible(bool visible);
    bool isCropBarVisible() const;
    void setAdjustersEnabled(bool enabled);
    bool adjustersEnabled() const;
    void setShowMaskEnabled(bool enabled);
    bool isShowMaskEnabled() const;
    // The brush bar shows and is not in gradient mode.
    bool canEditMask() const;

    // Centre pick: the next action click on the canvas reports its point;
    // entering gradient or crop reports (-1, -1) to a pending pick.
    using CenterPickCallback = std::function<void(vx::Point)>;
    void pickCenterWithCallback(CenterPickCallback callback);
    void resetCenterPickCallback();
    const CenterPickCallback& centerPickCallback() const { return centerPickCallback_; }

    // The bars under the canvas. The brush bar is installed by whoever builds
    // it (tests install a fake); without one, the brush states show no bar.
    vx::ui::VXCropBarController* cropBarController();
    VXBrushBar* brushControlController() const { return brushBar_.get(); }
    void setBrushControlController(std::unique_ptr<VXBrushBar> bar);
    QAbstractButton* cropButton() const { return cropButton_.data(); }
    QAbstractButton* undoButton() const { return undoButton_.data(); }
    QAbstractButton* redoButton() const { return redoButton_.data(); }
    void hideBrushContextController();

    // --- Canvas backdrop, right-click, brush popover, side panel ---------------
    // (VXMainWindowControllerCanvas.cpp)
    static constexpr const char* kBackgroundNameKey = "VXBackgroundNameKey";
    static constexpr const char* kDefaultBackgroundName = "back_dark_grey";
    static constexpr std::int64_t kViewMenuTag = 6;
    static constexpr std::int64_t kBackgroundMenuItemTag = 7;
    // The canvas backgrounds, darkest first, and their menu titles.
    static const std::vector<std::string>& backgroundNames();
    static const QStringList& localizedBackgroundNames();
    // The background shown on the canvas.
    const std::string& backgroundName() const { return backgroundName_; }
    // The View menu's background submenu.
    void createBackgroundSelectionMenu();
    // A new menu of the backgrounds, the current one checked (the caller owns it).
    QMenu* makeBackgroundSelectionMenu(QWidget* parent = nullptr);
    // The item's background (its data), or the stored one without an item.
    void selectBackground(QAction* sender);
    // The menu a right-click beside the picture opened (null once closed).
    QMenu* backgroundMenu() const;
    // A right-click on the canvas at a screen position: inside the picture it
    // opens the brush popover while the brush bar shows outside gradient
    // mode; beside the picture it opens the background menu.
    void backgroundClicked(bool insidePicture, QPoint globalPosition);

    // The brush popover (made on first use, editing the panel's brush bar);
    // null while the installed brush bar has none.
    vx::ui::VXBrushContextController* brushContextController();
    // Shows the popover at a point of the window, kept inside the canvas; a
    // click on removingView (the button that opened it) closes it without
    // reaching the button, and a click beside it closes it and goes on.
    void showBrushContextControllerAtPoint(QPoint windowPoint, QWidget* removingView);
    void showBrushContextMenuFromButton(QWidget* button);
    bool isBrushContextControllerShown() const;

    // The side panel right of the canvas and its top-bar button.
    void setRightViewVisible(bool visible, bool animated);
    void toggleRightView();
    bool rightBarVisible() const { return rightBarVisible_; }
    vx::ui::VXButton* rightPanelToggleButton() const { return rightPanelToggleButton_; }

    // View > Toggle Styles (the preset strip) and Help > Tips.
    static constexpr std::int64_t kToggleStylesMenuItemTag = 514000;
    static constexpr std::int64_t kTipsMenuItemTag = 9;
    void toggleStyles();
    bool stylesVisible() const;
    void showTips();
    VXTipsWindowController* tipsWindow() const;

    // The window's first size on a screen's available area: the preferred
    // size, smaller where the screen is, never above the area.
    static QSize initialWindowSize(QSize available);

    // What the crop bar, the brush bar and the canvas report.
    void cropBarDidReport(vx::ui::VXCropBarModel::Code code);
    void brushBarDidReport(vx::ui::VXBrushControlController::CallbackCode code, double value);
    void maskStroke(vx::canvas::MaskStrokePhase phase, double x, double y, double brushScale, double pressure);
    void gradientDidChange(double tilt, double length, double x, double y);
    void applyingCropDidStart();
    void applyingCropDidFinish();
    const std::optional<std::string>& overriddenProgressMessage() const { return overriddenProgressMessage_; }

    // --- Menus and commands (VXMainWindowControllerMenus.cpp) ---------------
    // Items made here carry their action name (QAction data) and tag (the
    // "vxTag" property); they are validated whenever a menu opens and after
    // every state, undo and layer change, and validated again before their
    // command runs, so a disabled command's shortcut does nothing. An item
    // whose command nobody has registered stays disabled.
    bool validateMenuItem(QAction* item);
    void validateMenuItems();
    const std::vector<QPointer<QAction>>& menuItems() const { return menuItems_; }
    QAction* menuItemWithAction(const std::string& action) const;
    QAction* menuItemWithTag(std::int64_t tag) const;
    void registerMenuCommand(const std::string& action, std::function<void()> command);

    void copyLayerMask();
    void pasteLayerMask();
    void copyLayerSettings();
    void pasteLayerSettings();
    void duplicateLayer();
    void useOriginalSource(QAction* item);
    void selectBlendMode(QAction* item);
    void smartEraseSwitch(bool on);
    void clearMask();
    void showMask();
    void invertMask();
    void fillMask();
    void increaseBrushSize();
    void decreaseBrushSize();
    void increaseBrushSoftness();
    void decreaseBrushSoftness();
    void rotateLeft();
    void rotateRight();
    void rotateBy(int step);
    // The orientation after step quarter turns along 1, 6, 3, 8; an
    // orientation outside the cycle counts as upright.
    static std::int32_t orientationAfterRotation(std::int32_t orientation, int step);
    // Orientations 5 to 8 show the photograph a quarter turn from its pixels.
    static bool isQuarterTurn(std::int32_t orientation) { return orientation >= 5 && orientation <= 8; }
    void revertDocument();
    void doUndo();
    void doRedo();
    void onShowColorTemperature();
    void onPresetClick();
    void onAdjustClick();
    // Help > Acknowledgements: the overlay over this window, until it is closed.
    void showAcknowledgments();

    void addBlendModeMenuIfNeeded();
    void updateKeyEquivalentForToggleStylesMenuItem();
    void validateMoveToAndRenameMenuItems();
    void removeInstallPluginsMenu();
    void removeRotationMenuItems();
    void removeClippingMenuItem();
    void removeZoomPreviewMenuItem();
    void removeTipsMenuItem();
    void removeRedundantMenuItemsInLayersMenu();

    // --- Where the two programs differ ---

    static constexpr const char* kTopBarPatternName = "top_bar";
    static constexpr const char* kApplicationIsNotFirstTimeRunning = "ApplicationIsNotFirstTimeRunning";

    // A new crop bar for the window's crop mode: the extension's own layout
    // (VXExtCropBarController) in the extension, the application's otherwise.
    static std::unique_ptr<vx::ui::VXCropBarController> newCropBarController();

    // The export's saving step calls this once the exported file is written:
    // the extension then gives the rate window its chance.
    void exportedFileWasWritten(const std::string& path);

    // Installing the program's plug-ins into host applications. The
    // application offers it after each photograph that loads outside a
    // plug-in run: the first time with an explanation, then as a check that
    // reinstalls what is missing. Without an installer (no host application
    // to install into) nothing is offered. The extension never offers it.
    struct PluginInstaller {
        std::function<void(QWidget* window)> start;
        std::function<void(QWidget* window)> checkAndReinstall;
    };
    static void setPluginInstaller(PluginInstaller installer);
    void offerPluginInstallation();

    // The File menu's Export... and Print... commands (and the Share menu's
    // export entry); the output helpers behind them are exportCommands().
    void export_();
    void printDocument();
    VXExportCommands& exportCommands();

    // --- Keys, zoom, compare and the navigator ---------------------------------
    // The zoom selector's segments, in order.
    enum ZoomState : unsigned { kZoom200 = 0, kZoom100 = 1, kZoom50 = 2, kZoomFit = 3 };
    static constexpr std::int64_t kLayersMenuTag = 400000;
    static constexpr std::int64_t kShowMaskMenuItemTag = 401301;

    // Keys that reach the window (no widget inside took them); true when taken.
    bool keyDown(QKeyEvent* event);
    bool keyUp(QKeyEvent* event);
    // Alt going down or up.
    void flagsChanged(QKeyEvent* event);

    vx::ui::VXSegmentedControl* zoomSegmentedControl() const { return zoomSegmentedControl_; }
    vx::ui::VXSegmentedControl* modeSelectView() const { return modeSelectView_; }
    vx::ui::VXButton* quickCompareButton() const { return quickCompareButton_; }
    vx::ui::VXButton* zoomPreviewButton() const { return zoomPreviewButton_; }
    vx::ui::VXExifInfoBarController* exifInfoBarController();
    // The thin line across the bottom of the info bar that shows the engine's background progress.
    vx::ui::VXLineProgressView* backgroundProgressView() const { return backgroundProgressView_; }

    void zoomSegmentSelectionChanged();
    // Each queues its zoom state on the main queue (after the current event).
    void doubleSize();
    void actualSize();
    void halfSize();
    void fitToScreen();
    void setZoomState(unsigned state);
    unsigned previousZoomState() const { return previousZoomState_; }
    // A zoom reported by the canvas, the info bar or the brush bar (percent).
    void validateZoomSegment(int percent);
    // A zoom picked in the info bar's or the brush bar's zoom control.
    void zoomSwitched(int percent);
    // The zoom selector's segment for a canvas zoom.
    static unsigned zoomSegmentForZoom(int percent, bool fitted);

    void previewModeChanged();
    void setPreviewModeIndex(std::int64_t index);
    // The canvas's compare mode for a preview-mode segment (current: any other segment).
    static std::int8_t compareModeForPreviewIndex(std::int64_t index, std::int8_t current);
    void toggleQuickCompare();
    void setQuickCompareEnabled(bool enabled);
    bool isQuickCompareEnabled() const;
    void setQuickCompareActive(bool active);
    void turnOffCompare() override;
    bool loadsDocumentsInBackground() const override { return true; }
    // The "Processing..." sheet over the photo shown while the next one's header is read.
    void beginOpening() override;
    bool isOpeningDocument() const override;
    void endOpening() override;

    void setZoomPreviewVisible(bool visible);
    bool isZoomPreviewVisible() const;
    void toggleZoomPreview();

    // View and Layers menu commands.
    void toggleSingleViewMode(QAction* sender = nullptr);
    void showPresetsFolder();
    void showCurrentFile();
    void showClipping();
    void showNavigator();

private:
    // The remembered preset, else byIso's, then a host's named preset over either
    // (the one of that name for image's kind, where there is an image).
    static std::shared_ptr<VXPreset> proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                    const std::function<std::shared_ptr<VXPreset>()>& byIso,
                                                    const VXImage* image);

    void setUpActionStates(QHBoxLayout* topLayout);
    void bindActionStates(const std::shared_ptr<VXDocument>& document);
    void buildEditingMenus();
    QAction* addMenuItem(QMenu* menu, const QString& title, const std::string& action, std::int64_t tag = 0);
    void performMenuCommand(QAction* item);
    bool maskStrokeInProgress() const;
    // False once an embedding host has destroyed the window's content.
    bool contentAlive() const;

    QHBoxLayout* configureTopBar(QObject* owner);
    void buildMenus();
    void addPluginButtons(QHBoxLayout* layout);
    void validateMenu(QMenu* menu, bool fileMenu, bool openRecent);
    // returning: a document shown before, loaded then, is shown again.
    void loadDidFinish(const std::shared_ptr<VXDocument>& document, bool loaded, bool returning = false);
    // The stages of a loaded photograph's completion, each its own main-loop
    // turn under the sheet (at once for a document coming back).
    void proposePresetForLoadedDocument(const std::shared_ptr<VXDocument>& document, std::uint64_t rememberedHash,
                                        bool returning);
    void showLoadedDocument(const std::shared_ptr<VXDocument>& document, bool returning);
    void nextLoadStage(const std::shared_ptr<VXDocument>& document, bool returning, std::function<void()> stage);
    void loadDidFail(const std::shared_ptr<VXDocument>& document);
    // A loaded photograph's automatic plug-in apply or plug-in offer, once its sheet is down.
    void afterLoadWithSheetDown();
    // A reduced decode of the photograph being loaded, shown until the load completes.
    void showStandIn(const std::shared_ptr<VXDocument>& document, std::shared_ptr<VXImage> picture);
    void bindCanvas(const std::shared_ptr<VXDocument>& document);
    // Keys, zoom and compare.
    void configureZoomAndCompareControls();
    void bindZoomAndCompare(const std::shared_ptr<VXDocument>& document);
    void zoomAndCompareDidLoad(const std::shared_ptr<VXDocument>& document);
    // The size the info bar, the status line and the crop bar give: the photograph's as it is seen.
    void presentShownSize(const std::shared_ptr<VXDocument>& document);
    VXMainWindowKeys::Facts keyFacts(bool optionHeld) const;
    bool brushBarShows() const;
    void setBrushBarOpacity(int percent);
    void showMaskDidChange(bool on);
    void configureCanvasWiring(QHBoxLayout* topLayout);
    void addStylesAndTipsItems();
    void addAcknowledgementsItem();
    void installBrushBarWiring();

    VXDocumentController* controller_;
    std::unique_ptr<QMainWindow> window_;
    QWidget* topBar_ = nullptr;
    vx::ui::VXTopBarView* topBarView_ = nullptr;
    std::optional<QSize> sizeUnderSheet_;  // while a progress sheet is up and the window was resized
    QLabel* title_ = nullptr;
    QWidget* canvasSlot_ = nullptr;
    vx::canvas::VXPreviewView* preview_ = nullptr;
    QWidget* sidePanelSlot_ = nullptr;
    vx::ui::VXPresetsAdjustController* sidePanel_ = nullptr;
    vx::ui::VXPresetsController* presetsOutline_ = nullptr;
    QWidget* infoBarSlot_ = nullptr;
    vx::ui::VXPresetCollectionController* presetCollection_ = nullptr;
    QLabel* status_ = nullptr;
    std::shared_ptr<VXDocument> document_;
    std::unique_ptr<VXShareActions> shareActions_;
    std::unique_ptr<VXBatchWindow> batchWindow_;
    std::unique_ptr<VXExportCommands> exportCommands_;
    vx::ObserverToken activePresetObserver_;
    bool recordsActivePreset_ = false;  // after the load completion chose its preset
    bool openingSheet_ = false;         // the progress sheet is beginOpening's
    // The last document whose load completed here, and the one shown before
    // the document now loading, with the presets of its layers.
    std::weak_ptr<VXDocument> openedDocument_;
    std::function<void(const std::shared_ptr<VXDocument>&, bool opened)> loadFinishedHandler_;
    struct ParkedDocument {
        std::weak_ptr<VXDocument> document;
        std::map<std::uint64_t, std::shared_ptr<VXPreset>> presets;  // VXLayerCoordinator::LayerPresets
        std::shared_ptr<VXLayer> activeLayer;
    };
    ParkedDocument parked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Action states.
    std::int8_t previousActionState_ = 0;
    bool zoomPreviewWasVisible_ = false;
    CenterPickCallback centerPickCallback_;
    bool generalControlButtonsEnabled_ = true;
    std::optional<std::string> overriddenProgressMessage_;
    std::unique_ptr<vx::ui::VXCropBarController> cropBar_;
    std::unique_ptr<VXBrushBar> brushBar_;
    // The window's content may be embedded and destroyed by its host first.
    QPointer<QWidget> barContainer_;
    // Guards preview_: the window's children go in Qt's order, and a notification posted while
    // a later child is torn down must not reach a canvas already freed.
    QPointer<QWidget> previewWidget_;
    QPointer<QAbstractButton> cropButton_;
    QPointer<QAbstractButton> undoButton_;
    QPointer<QAbstractButton> redoButton_;
    std::vector<QPointer<QWidget>> generalControlButtons_;
    std::vector<vx::ObserverToken> stateObservers_;
    vx::ObserverToken undoCheckpointObserver_;
    // The document whose undo manager holds this window's state steps.
    std::weak_ptr<VXDocument> stateUndoDocument_;

    // Menus.
    std::vector<QPointer<QAction>> menuItems_;
    std::map<std::string, std::function<void()>> menuCommands_;
    QMenu* layersMenu_ = nullptr;
    QMenu* imageMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    // Keys, zoom and compare.
    vx::ui::VXSegmentedControl* zoomSegmentedControl_ = nullptr;
    vx::ui::VXSegmentedControl* modeSelectView_ = nullptr;
    vx::ui::VXLineProgressView* backgroundProgressView_ = nullptr;
    vx::ui::VXButton* quickCompareButton_ = nullptr;
    vx::ui::VXButton* zoomPreviewButton_ = nullptr;
    std::unique_ptr<vx::ui::VXExifInfoBarController> exifInfoBarController_;
    std::unique_ptr<QObject> controlTarget_;
    unsigned previousZoomState_ = kZoom200;
    vx::ObservationToken showMaskObserver_;
    vx::ObserverToken croppedImageObserver_;
    vx::ObserverToken orientationObserver_;
    // Canvas backdrop, right-click, brush popover, side panel.
    std::string backgroundName_;
    QMenu* backgroundSubmenu_ = nullptr;
    QPointer<QMenu> backgroundMenu_;
    std::unique_ptr<vx::ui::VXBrushContextController> brushContext_;
    std::unique_ptr<QObject> brushContextMonitor_;
    std::unique_ptr<QObject> canvasPressRecorder_;
    vx::ui::VXButton* rightPanelToggleButton_ = nullptr;
    bool rightBarVisible_ = true;
    QPointer<VXTipsWindowController> tipsWindow_;
};
