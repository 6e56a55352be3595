#pragma once
// The one editing window, as far as the application shell lays it out: the
// top bar (36 pt, the document's name), the canvas slot, the side-panel slot
// (right), the info bar slot (bottom) and the File and Edit menus. Binding a
// document shows the "Processing..." sheet while the photograph decodes; a
// photograph that cannot be decoded is reported and the open window comes
// back. The canvas, the side panels and the info bar are placed into their
// slots by the pieces that build them (canvasSlot(), ...); the canvas slot
// holds the photo area, which renders the document's layer stack.

#include "app/VXDocumentWindowController.h"
#include "app/VXMainWindowKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QAction;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenu;
class VXDocumentController;
class VXShareActions;
class VXBatchWindow;
class VXImage;
class VXPreset;

namespace vx::ui {
class VXButton;
class VXExifInfoBarController;
class VXSegmentedControl;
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
    static constexpr int kInfoBarHeight = 30;
    static constexpr int kSidePanelWidth = 260;
    static constexpr const char* kProcessingTitle = "Processing...";

    explicit VXMainWindowController(VXDocumentController* documentController);
    ~VXMainWindowController() override;

    QMainWindow* window() const;
    QWidget* topBar() const { return topBar_; }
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
    std::shared_ptr<VXDocument> document() const override { return document_; }
    bool isWindowVisible() const override;
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    bool hasAttachedSheet() const override;
    bool isCropMode() const override { return false; }
    bool isGradientMode() const override { return false; }

    // The preset proposed for a photograph that has just loaded: the built-in
    // preset with the remembered hash; else, unless the document brings its
    // own edit back, the current default group's preset for the photo's ISO
    // speed (truncated); a preset a host run names (owner 0, name and
    // identifier) replaces either when it exists. Null: none.
    static std::shared_ptr<VXPreset> proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                    const VXImage& image);
    // The same for a photo's ISO speed (as read, fractions too) and origin.
    static std::shared_ptr<VXPreset> proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                    float isoSpeed, bool appleMobile);

    // The window's close button: unsaved changes are offered for saving, the
    // document closes and the open window comes back. False when kept open.
    bool windowShouldClose();

    // The plug-in run's Apply and Cancel buttons (plug-in mode only).
    void applyPlugin();
    void cancelPlugin();
    // The batch window (one per main window, kept between openings).
    void openBatchProcessingWindow();
    VXBatchWindow* batchWindow() const { return batchWindow_.get(); }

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

    void setZoomPreviewVisible(bool visible);
    bool isZoomPreviewVisible() const;
    void toggleZoomPreview();
    bool zoomPreviewWasVisible() const { return zoomPreviewWasVisible_; }

    // View and Layers menu commands.
    void toggleSingleViewMode(QAction* sender = nullptr);
    void showPresetsFolder();
    void showCurrentFile();
    void showClipping();
    void showNavigator();

    // The editing mode (held by the canvas) and its change.
    std::int8_t actionState() const;
    std::int8_t previousActionState() const;
    void toggleActionState(std::int8_t state);
    void validateUndoRedo();

private:
    void buildMenus();
    void addPluginButtons(QHBoxLayout* layout);
    void validateMenu(QMenu* menu, bool fileMenu, bool openRecent);
    void loadDidFinish(const std::shared_ptr<VXDocument>& document, bool loaded);
    void bindCanvas(const std::shared_ptr<VXDocument>& document);
    // Keys, zoom and compare.
    void configureZoomAndCompareControls();
    void bindZoomAndCompare(const std::shared_ptr<VXDocument>& document);
    void zoomAndCompareDidLoad(const std::shared_ptr<VXDocument>& document);
    VXMainWindowKeys::Facts keyFacts(bool optionHeld) const;
    bool brushBarShows() const;
    void setBrushBarOpacity(int percent);
    void showMaskDidChange(bool on);

    VXDocumentController* controller_;
    std::unique_ptr<QMainWindow> window_;
    QWidget* topBar_ = nullptr;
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
    vx::ObserverToken activePresetObserver_;
    bool recordsActivePreset_ = false;  // after the load completion chose its preset
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Keys, zoom and compare.
    vx::ui::VXSegmentedControl* zoomSegmentedControl_ = nullptr;
    vx::ui::VXSegmentedControl* modeSelectView_ = nullptr;
    vx::ui::VXButton* quickCompareButton_ = nullptr;
    vx::ui::VXButton* zoomPreviewButton_ = nullptr;
    std::unique_ptr<vx::ui::VXExifInfoBarController> exifInfoBarController_;
    std::unique_ptr<QObject> controlTarget_;
    unsigned previousZoomState_ = kZoom200;
    bool zoomPreviewWasVisible_ = false;
    vx::ObservationToken showMaskObserver_;
    vx::ObserverToken undoCheckpointObserver_;
    vx::ObserverToken croppedImageObserver_;
};
