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
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class VXDocumentController;
class VXShareActions;
class VXBatchWindow;
class VXExportCommands;
class VXImage;
class VXPreset;

namespace vx::ui {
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

    // The window's close button: unsaved changes are offered for saving, the
    // document closes and the open window comes back. False when kept open.
    bool windowShouldClose();

    // The plug-in run's Apply and Cancel buttons (plug-in mode only).
    void applyPlugin();
    void cancelPlugin();
    // The batch window (one per main window, kept between openings).
    void openBatchProcessingWindow();
    VXBatchWindow* batchWindow() const { return batchWindow_.get(); }

    // The File menu's Export... and Print... commands (and the Share menu's
    // export entry); the output helpers behind them are exportCommands().
    void export_();
    void printDocument();
    VXExportCommands& exportCommands();

private:
    void buildMenus();
    void addPluginButtons(QHBoxLayout* layout);
    void validateMenu(QMenu* menu, bool fileMenu, bool openRecent);
    void loadDidFinish(const std::shared_ptr<VXDocument>& document, bool loaded);
    void bindCanvas(const std::shared_ptr<VXDocument>& document);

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
    std::unique_ptr<VXExportCommands> exportCommands_;
    vx::ObserverToken activePresetObserver_;
    bool recordsActivePreset_ = false;  // after the load completion chose its preset
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
