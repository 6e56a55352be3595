#include "app/window/VXMainWindowController.h"

#include "app/VXApplication.h"
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXRecentDocuments.h"
#include "app/batch/VXBatchWindow.h"
#include "app/export/VXExportCommands.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/plugin/VXSPluginsInstallWindow.h"
#include "app/share/VXShareActions.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXExtentionMainWindow.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXRateWindow.h"
#include "app/window/VXTipsWindowController.h"
#include "app/window/VXTopBarInterfaces.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/StillPreviewEngine.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/Bitmap.h"
#include "platform/BuildVariant.h"
#include "platform/BundleInfo.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtFileNames.h"
#include "platform/qt/QtLocalization.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/crop/VXExtCropBarController.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/panels/adjust/VXOutlineHeaderView.h"
#include "ui/panels/brush/VXBrushContextController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/presets/VXPresetCellController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/panels/presets/VXPresetCreationPanel.h"
#include "ui/panels/presets/VXPresetsController.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXColors.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXDialogService.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"
#include "ui/toolkit/windows/VXTopBarView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Opens and closes a preset group in the outline when its header is clicked.
class PresetGroupHeaderTarget final : public QObject {
public:
    PresetGroupHeaderTarget(vx::ui::VXOutlineHeaderView* header, vx::ui::VXPresetsController& outline,
                            const std::shared_ptr<VXPresetGroup>& group)
        : QObject(header), outline_(&outline), group_(group) {
        // The outline opens remembered groups after their rows are made.
        expanded_ = group->observe(VXPresetGroup::kExpandedKey, [header, weak = group_](std::string_view) {
            if (auto g = weak.lock()) header->setExpanded(g->expanded());
        });
    }

    void disclosureClicked(vx::ui::VXCellView* cell) {
        auto* header = dynamic_cast<vx::ui::VXOutlineHeaderView*>(cell);
        auto group = group_.lock();
        if (header && group && outline_) outline_->headerExpantionChanged(group, header->expanded());
    }

private:
    QPointer<vx::ui::VXPresetsController> outline_;
    std::weak_ptr<VXPresetGroup> group_;
    vx::ObservationToken expanded_;
};


QWidget* slot(QWidget* parent, const char* name, QColor color) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    return w;
}

// The window forwards its close button, resizes and dropped files to the controller.
class MainWindow final : public VXExtentionMainWindow {
public:
    std::function<bool()> shouldClose;
    std::function<void(QSize previous)> resized;
    // A file dropped on the window; the window takes drops only when this is set.
    std::function<void(const std::string& path)> fileDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (fileDropped && vx::QtFileNames::localPathOfDrop(*event->mimeData())) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        auto path = fileDropped ? vx::QtFileNames::localPathOfDrop(*event->mimeData()) : std::nullopt;
        if (!path) return;
        event->acceptProposedAction();
        // The window system's drop handling is still under this call: the file
        // opens (and may replace or close what is shown) on a later turn.
        QMetaObject::invokeMethod(
            this,
            [this, chosen = std::move(*path)] {
                if (fileDropped) fileDropped(chosen);
            },
            Qt::QueuedConnection);
    }
    void closeEvent(QCloseEvent* event) override {
        if (shouldClose && !shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMainWindow::resizeEvent(event);
        if (resized) resized(event->oldSize());
    }
};

}  // namespace

VXMainWindowController::VXMainWindowController(VXDocumentController* documentController)
    : controller_(documentController) {
    auto* window = new MainWindow;
    window_.reset(window);
    window->setObjectName("CorvaneMainWindow");
    window->setWindowTitle("Quenara");
    // Sized to the screen it opens on (the primary one until it is shown).
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    const QSize initial = initialWindowSize(available);
    window->setMinimumSize(QSize(900, 600).boundedTo(initial));
    window->resize(initial);
    window->shouldClose = [this] { return windowShouldClose(); };
    // The document remembers the active preset, so a saved project proposes it again.
    activePresetObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXActivePresetDidChangeNotification, nullptr, [this](const vx::Notification&) {
            if (!document_ || !recordsActivePreset_) return;
            auto preset = VXLayerCoordinator::activePreset();
            document_->layerController()->setPresetHash(preset ? preset->hash() : 0);
        }));

    auto* central = slot(window, "mainContent", vx::ui::VXColors::VXDarkGrayColor());
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topBar_ = slot(central, "topBar", QColor(48, 48, 48));
    topBar_->setFixedHeight(kTopBarHeight);
    // The window's pattern ("top_bar") tiles the top bar. The extension's
    // window gets none: only its content is ever shown, inside the host.
    if constexpr (!vx::kExtensionBuild) {
        window->setPatternImage(vx::ui::SkinProvider::shared()->image(kTopBarPatternName));
        if (!window->patternImage().isNull()) {
            QPalette p = topBar_->palette();
            p.setBrush(QPalette::Window, QBrush(window->patternImage()));
            topBar_->setPalette(p);
        }
    }
    QHBoxLayout* topLayout = configureTopBar(window);
    // Sheets hang from the top bar's lower edge, and the window keeps its size while a progress sheet is up.
    std::weak_ptr<bool> alive = alive_;
    vx::ui::VXSheetPlacement::setSheetEdge(window, [this, alive] { return alive.expired() ? 0 : sheetEdge(); });
    window->resized = [this, alive](QSize previous) {
        if (!alive.expired()) windowDidResize(previous);
    };
    if (VXSPluginModeManager::sharedManager().isPluginMode()) addPluginButtons(topLayout);
    // A photo dropped on the window opens as one handed over by the system
    // would; a host's run edits the host's photo only, and the extension's
    // window is never on screen.
    if (!vx::kExtensionBuild && !VXSPluginModeManager::sharedManager().isPluginMode()) {
        window->setAcceptDrops(true);
        window->fileDropped = [this, alive](const std::string& path) {
            if (!alive.expired() && controller_) controller_->applicationOpenFiles({path});
        };
    }
    column->addWidget(topBar_);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    canvasSlot_ = slot(central, "canvasSlot", QColor(28, 28, 28));
    auto* canvasLayout = new QVBoxLayout(canvasSlot_);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new vx::canvas::VXPreviewView(canvasSlot_);
    previewWidget_ = preview_;
    preview_->setMinimumSize(1, 1);
    canvasLayout->addWidget(preview_);
    middle->addWidget(canvasSlot_, 1);
    sidePanelSlot_ = slot(central, "sidePanelSlot", QColor(40, 40, 40));
    sidePanelSlot_->setFixedWidth(kSidePanelWidth);
    middle->addWidget(sidePanelSlot_);
    auto* sideLayout = new QVBoxLayout(sidePanelSlot_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sidePanel_ = new vx::ui::VXPresetsAdjustController(sidePanelSlot_);
    sideLayout->addWidget(sidePanel_);
    // The presets tab: the outline of the shared presets, its group rows headed
    // by the panel's header cells, names asked for with the preset-name sheet.
    vx::ui::VXPresetsController::setGroupHeaderFactory(
        [](vx::ui::VXPresetsController& outline, const std::shared_ptr<VXPresetGroup>& group) -> vx::ui::VXCellView* {
            auto* header = new vx::ui::VXOutlineHeaderView();
            header->setTitle(QString::fromStdString(group->displayName()));
            header->setExpanded(group->expanded());
            header->setTarget(new PresetGroupHeaderTarget(header, outline, group));
            header->setLeftItemAction(vx::ui::VXSelector<vx::ui::VXCellView>::of(&PresetGroupHeaderTarget::disclosureClicked));
            // A preset group has nothing to switch off or reset.
            header->setChecked(true);
            header->stateButton()->hide();
            header->setResetButtonShouldBeHidden(true);
            header->updateTextColor();
            return header;
        },
        vx::ui::VXOutlineHeaderView::kHeight);
    vx::ui::VXPresetCellController::setNamePanel(
        [](QWidget* parent, const QString& title, const QString& text, const QString& ok,
           std::function<void(bool, const QString&)> done) {
            vx::ui::VXPresetCreationPanel::runPanelForWindow(parent, title, text, ok, std::move(done));
        });
    // The presets outline, a cell for every preset, is the heaviest part of
    // the window: it is made on a later turn of the event loop (a timer's,
    // after the events the window system and the sockets brought), so that
    // making the window and filling the outline each hold the main thread
    // half as long. A photo's window is shown only once its first picture is
    // decoded, long after.
    QTimer::singleShot(1, window, [this, alive] {
        if (alive.expired() || presetsOutline_) return;
        presetsOutline_ = new vx::ui::VXPresetsController(nullptr, sidePanel_);
        sidePanel_->setPresetsView(presetsOutline_, [this] { presetsOutline_->reloadData(); });
    });
    vx::ui::VXPanelContext::setHooks({[this] { return static_cast<QWidget*>(window_.get()); },
                                      [](const vx::Error& error) { VXDialogService::shared().presentError(error); },
                                      [this] { return isCropMode(); }, [this] { return isGradientMode(); }});
    // The custom cells' centre pick and current stack go through this window.
    vx::ui::VXPanelContext::setWindowHooks(
        {[this] { return bool(centerPickCallback_); },
         [this](vx::ui::VXPanelContext::CenterPickCallback callback) {
             if (!callback) return pickCenterWithCallback(nullptr);
             pickCenterWithCallback([callback = std::move(callback)](vx::Point p) { callback(p.x, p.y); });
         },
         [this] { return document_ ? document_->layerController() : nullptr; }});
    column->addLayout(middle, 1);

    presetCollection_ = new vx::ui::VXPresetCollectionController(nullptr, central);
    presetCollection_->setFixedHeight(vx::ui::VXPresetCollectionController::kStripHeight);
    column->addWidget(presetCollection_);

    infoBarSlot_ = slot(central, "infoBarSlot", QColor(48, 48, 48));
    infoBarSlot_->setFixedHeight(kInfoBarHeight);
    auto* infoLayout = new QHBoxLayout(infoBarSlot_);
    infoLayout->setContentsMargins(12, 0, 12, 0);
    status_ = new QLabel(infoBarSlot_);
    status_->setObjectName("status");
    status_->setStyleSheet("color: rgb(170, 170, 170);");
    infoLayout->addWidget(status_);
    column->addWidget(infoBarSlot_);

    window->setCentralWidget(central);
    configureZoomAndCompareControls();
    setUpActionStates(topLayout);
    buildMenus();
    configureCanvasWiring(topLayout);
}

VXMainWindowController::~VXMainWindowController() {
    *alive_ = false;
    delete tipsWindow_.data();
    if (auto document = stateUndoDocument_.lock()) document->undoManager().removeAllActionsWithTarget(this);
    vx::ui::VXPanelContext::setHooks({});
    vx::ui::VXPanelContext::setWindowHooks({});
    if (window_) vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
}

QMainWindow* VXMainWindowController::window() const { return window_.get(); }

int VXMainWindowController::sheetEdge() const {
    if (!topBar_ || !window_) return 0;
    return topBar_->mapTo(window_.get(), QPoint(0, topBar_->height())).y();
}

QSize VXMainWindowController::windowWillResize(QSize current, QSize proposed) const {
    return vx::ui::VXProgressSheets::isProgressActive(window_.get()) ? current : proposed;
}

void VXMainWindowController::windowDidResize(QSize previous) {
    if (!vx::ui::VXProgressSheets::isProgressActive(window_.get())) {
        sizeUnderSheet_.reset();
        return;
    }
    // The size the sheet found is kept: the window's own way back to it
    // arrives as a resize too, and must not be taken for a new one.
    if (!sizeUnderSheet_) {
        if (!previous.isValid()) return;
        sizeUnderSheet_ = windowWillResize(previous, window_->size());
    }
    if (*sizeUnderSheet_ == window_->size()) return;
    // Qt asks no one before a resize: the window goes back to its size at once.
    QTimer::singleShot(0, window_.get(), [window = QPointer<QMainWindow>(window_.get()), size = *sizeUnderSheet_] {
        if (window && vx::ui::VXProgressSheets::isProgressActive(window)) window->resize(size);
    });
}

QHBoxLayout* VXMainWindowController::topBarLayout() const { return VXTopBarInterfaces::rowLayout(topBarView_); }

QHBoxLayout* VXMainWindowController::configureTopBar(QObject* owner) {
    // The program's own top-bar file; start-up registers both, a window made
    // without start-up (a tool, a test) registers them here.
    auto& registry = vx::ui::InterfaceRegistry::shared();
    if (!registry.hasInterface(vx::ui::VXTopBarView::kInterfaceName) ||
        !registry.hasInterface(vx::ui::VXTopBarView::kExtensionInterfaceName))
        VXTopBarInterfaces::registerInterfaces(registry);
    auto bar = vx::ui::VXTopBarView::topBarViewWithOwner(owner);
    QHBoxLayout* row = VXTopBarInterfaces::rowLayout(bar.get());
    if (!bar || !row) {
        // A file replaced by one without a row: an empty bar keeps the window usable.
        VX_LOG_ERROR("The top bar's interface builds no bar with a row; using an empty one");
        bar = std::make_unique<vx::ui::VXTopBarView>();
        row = new QHBoxLayout(bar.get());
        row->setContentsMargins(12, 0, 12, 0);
    }
    topBarView_ = bar.release();
    topBarView_->setParent(topBar_);
    auto* edgeToEdge = new QHBoxLayout(topBar_);
    edgeToEdge->setContentsMargins(0, 0, 0, 0);
    edgeToEdge->setSpacing(0);
    edgeToEdge->addWidget(topBarView_);
    title_ = topBarView_->findChild<QLabel*>(VXTopBarInterfaces::kTitleOutlet);
    return row;
}

void VXMainWindowController::addPluginButtons(QHBoxLayout* layout) {
    auto* cancel = new QPushButton(vx::localized("Cancel"), topBar_);
    cancel->setObjectName("cancelPluginButton");
    auto* apply = new QPushButton(vx::localized("Apply"), topBar_);
    apply->setObjectName("applyPluginButton");
    apply->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { cancelPlugin(); });
    QObject::connect(apply, &QPushButton::clicked, apply, [this] { applyPlugin(); });
    layout->addWidget(cancel);
    layout->addWidget(apply);
}

void VXMainWindowController::applyPlugin() {
    auto& session = VXPluginSession::shared();
    if (!document_ || session.hasEnded() || vx::ui::VXProgressSheets::isProgressActive(window_.get())) return;
    vx::ui::VXProgressSheets::beginProgressForWindow(window_.get(), vx::localized(kProcessingTitle));
    std::weak_ptr<bool> alive = alive_;
    session.applyPlugin(document_, [this, alive](vx::Status status) {
        if (alive.expired()) return;
        vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
        // Written or not, the run has ended and the host was told; a failed
        // render leaves the run open, with the reason.
        if (VXPluginSession::shared().hasEnded()) window_->hide();
        else if (!status) VXDialogService::shared().presentError(status.error());
    });
}

void VXMainWindowController::cancelPlugin() {
    if (document_ && controller_) controller_->closeDocument(document_);
    VXPluginSession::shared().cancelPlugin();
    window_->hide();
}

void VXMainWindowController::openBatchProcessingWindow() {
    if (!batchWindow_) batchWindow_ = std::make_unique<VXBatchWindow>();
    else if (!batchWindow_->isVisible()) batchWindow_->beginNewBatchIfFinished();
    batchWindow_->show();
    batchWindow_->raise();
    batchWindow_->activateWindow();
}

void VXMainWindowController::buildMenus() {
    QMenuBar* bar = window_->menuBar();
    QMenu* file = bar->addMenu(vx::localized("File"));
    file->setObjectName("fileMenu");
    QAction* open = file->addAction(vx::localized("Open..."), [this] { controller_->openDocument(VXDocumentController::Sender::Interface); });
    open->setShortcut(QKeySequence::Open);
    open->setData(QString("openDocument:"));
    QMenu* recent = file->addMenu(vx::localized("Open Recent"));
    recent->setObjectName("openRecentMenu");
    QObject::connect(recent, &QMenu::aboutToShow, recent, [this, recent] {
        recent->clear();
        for (const auto& path : VXRecentDocuments::recentDocumentURLs()) {
            QAction* item = recent->addAction(QString::fromStdString(std::filesystem::path(path).filename().string()),
                                              [this, path] { controller_->openDocumentWithContentsOfURL(path, true, nullptr); });
            item->setToolTip(QString::fromStdString(path));
        }
        if (!recent->isEmpty()) recent->addSeparator();
        recent->addAction(vx::localized("Clear Menu"), [] { VXRecentDocuments::clearRecentDocuments(); });
        validateMenu(recent, false, true);
    });
    file->addSeparator();
    QAction* save = file->addAction(vx::localized("Save"), [this] {
        if (document_) document_->saveDocument();
    });
    save->setShortcut(QKeySequence::Save);
    save->setData(QString("saveDocument:"));
    QAction* saveAs = file->addAction(vx::localized("Save As..."), [this] {
        if (document_) document_->saveDocumentAs();
    });
    saveAs->setShortcut(QKeySequence::SaveAs);
    saveAs->setData(QString("saveDocumentAs:"));
    if (!VXSPluginModeManager::sharedManager().isPluginMode()) {
        file->addSeparator();
        QAction* batch = file->addAction(vx::localized("Batch Processing..."), [this] { openBatchProcessingWindow(); });
        batch->setData(QString("openBatchProcessingWindow:"));
    }
    file->addSeparator();
    QAction* close = file->addAction(vx::localized("Close"), [this] { window_->close(); });
    close->setShortcut(QKeySequence::Close);
    close->setData(QString("performClose:"));
    QAction* quit = file->addAction(vx::localized("Quit"), [this] { controller_->exitApp(); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setData(QString("terminate:"));
    QObject::connect(file, &QMenu::aboutToShow, file, [this, file] { validateMenu(file, true, false); });

    QMenu* edit = bar->addMenu(vx::localized("Edit"));
    edit->setObjectName("editMenu");
    addMenuItem(edit, vx::localized("Undo"), "doUndo:")->setShortcut(QKeySequence::Undo);
    addMenuItem(edit, vx::localized("Redo"), "doRedo:")->setShortcut(QKeySequence::Redo);
    QObject::connect(edit, &QMenu::aboutToShow, edit, [this] { validateMenuItems(); });
    buildEditingMenus();

    // A host's run hands its result back to the host only.
    if (!VXSPluginModeManager::sharedManager().isPluginMode()) {
        shareActions_ = std::make_unique<VXShareActions>(window_.get(), [this] { return document_; });
        shareActions_->setExportHandler([this] { export_(); });
        shareActions_->buildMenu(bar);
        QMenu* plugins = bar->addMenu(vx::localized("Plug-ins"));
        plugins->setObjectName("installPluginsMenu");
        QAction* install = plugins->addAction(vx::localized("Install Plug-ins..."), [this] { installPlugins(); });
        install->setData(QString("installPlugins:"));
    }
    VXHelpMenu::install(bar);
    addAcknowledgementsItem();
}

void VXMainWindowController::installPlugins() {
    if (VXSPluginModeManager::sharedManager().isPluginMode()) return;
    auto* window = new VXSPluginsInstallWindow(QCoreApplication::applicationName().toStdString(), "Quenara",
                                               VXSPluginsInstallWindow::kApplicationUUID, window_.get());
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (preview_) preview_->controller().setGradientCursorDisabled(true);
    QPointer<vx::canvas::VXPreviewView> preview(preview_);
    window->startForWindow(window_.get(), [preview] {
        if (preview) preview->controller().setGradientCursorDisabled(false);
    });
}

void VXMainWindowController::validateMenu(QMenu* menu, bool fileMenu, bool openRecent) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // Items of the editing modes follow the window's own rules.
        if (std::find(menuItems_.begin(), menuItems_.end(), action) != menuItems_.end()) {
            action->setEnabled(validateMenuItem(action));
            continue;
        }
        VXDocumentController::MenuItem item{action->data().toString().toStdString(), fileMenu, openRecent};
        bool enabled = controller_->validateMenuItem(item);
        if ((item.action == "saveDocument:" || item.action == "saveDocumentAs:") && !document_) enabled = false;
        action->setEnabled(enabled);
    }
}

void VXMainWindowController::beginOpening() {
    if (!window_->isVisible() || vx::ui::VXProgressSheets::isProgressActive(window_.get())) return;
    vx::ui::VXProgressSheets::beginProgressForWindow(window_.get(), vx::localized(kProcessingTitle));
    openingSheet_ = vx::ui::VXProgressSheets::isProgressActive(window_.get());
}

bool VXMainWindowController::isOpeningDocument() const {
    return openingSheet_ || (document_ && openedDocument_.lock() != document_);
}

void VXMainWindowController::endOpening() {
    if (std::exchange(openingSheet_, false)) vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
}

void VXMainWindowController::setDocument(std::shared_ptr<VXDocument> document) {
    if (document_ == document) return;
    vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
    openingSheet_ = false;
    // The coordinator is reset for the next document below; what it knew of
    // this one's layers goes with it, should it come back.
    if (document_ && openedDocument_.lock() == document_) {
        auto coordinator = VXLayerCoordinator::sharedCoordinator();
        parked_ = {document_, coordinator->layerPresets(), VXLayerCoordinator::activeLayer()};
    }
    document_ = std::move(document);
    recordsActivePreset_ = false;
    bindActionStates(document_);
    preview_->controller().setLayerController(nullptr);
    bindZoomAndCompare(document_);
    if (!document_) {
        sidePanel_->setLayerController(nullptr);
        if (title_) title_->clear();
        status_->clear();
        window_->setWindowTitle("Quenara");
        return;
    }
    // Presets, their amounts and the active layer start afresh for every document.
    VXLayerCoordinator::reset();
    VXPresetManager::sharedManager().resetPresetsAmount();
    synchronizeWindowTitleWithDocumentName();
    // A document shown before comes back as it was: nothing to load, nothing
    // to propose, its edit and its undo steps untouched.
    if (auto parked = parked_.document.lock(); parked && parked == document_ && document_->layerController()->image()) {
        VXLayerCoordinator::sharedCoordinator()->setLayerPresets(std::move(parked_.presets));
        const auto& layers = document_->layerController()->layers();
        if (std::find(layers.begin(), layers.end(), parked_.activeLayer) != layers.end())
            VXLayerCoordinator::activateLayer(parked_.activeLayer);
        parked_ = {};
        loadDidFinish(document_, true, true);
        return;
    }
    status_->setText(vx::localized(kProcessingTitle));
    if (window_->isVisible()) vx::ui::VXProgressSheets::beginProgressForWindow(window_.get(), vx::localized(kProcessingTitle));
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<VXDocument> weak = document_;
    document_->load(
        [this, alive, weak](std::shared_ptr<VXImage> image) {
            if (alive.expired()) return;
            if (auto document = weak.lock()) loadDidFinish(document, image != nullptr);
        },
        [this, alive, weak](std::shared_ptr<VXImage> picture) {
            if (alive.expired()) return;
            if (auto document = weak.lock()) showStandIn(document, std::move(picture));
        });
}

void VXMainWindowController::synchronizeWindowTitleWithDocumentName() {
    if (!document_) return;
    const QString name = QString::fromStdString(document_->displayName());
    if (title_) title_->setText(name);
    window_->setWindowTitle(name + " - Quenara");
}

void VXMainWindowController::showStandIn(const std::shared_ptr<VXDocument>& document, std::shared_ptr<VXImage> picture) {
    // The photo shows at once, fitted, under the progress sheet; the load
    // completion replaces it with the document's layer stack.
    if (document != document_ || document->layerController()->image() || preview_->controller().layerController())
        return;
    preview_->controller().setLayerController(std::make_shared<StillPreviewEngine>(std::move(picture)));
    preview_->controller().fitToScreen();
}

void VXMainWindowController::loadDidFinish(const std::shared_ptr<VXDocument>& document, bool loaded, bool returning) {
    if (document != document_) return;
    // Read before anything below activates a preset and overwrites it.
    const std::uint64_t rememberedHash = document->layerController()->presetHash();
    VX_LOG_INFO("Photograph %s %.0f ms after launch", loaded ? "decoded" : "failed", VXApplication::millisecondsSinceLaunch());
    if (!loaded) vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
    if (!returning) {
        auto defaults = vx::UserDefaults::standard();
        defaults->setObjectForKey(vx::Value(!loaded), VXDocumentController::kShouldOpenCustomOpenDialog);
        defaults->synchronize();
    }
    if (!loaded) {
        loadDidFail(document);
        return;
    }
    // The document shown before this one is either shown again now or gone.
    if (!returning) parked_ = {};
    // No plug-ins are installed into host applications here, so a load
    // never offers (or asks a password for) an installation.
    sidePanel_->setLayerController(document->layerController());
    sidePanel_->reloadCurrentTab();
    nextLoadStage(document, returning, [this, document, rememberedHash, returning] {
        proposePresetForLoadedDocument(document, rememberedHash, returning);
        nextLoadStage(document, returning, [this, document, returning] { showLoadedDocument(document, returning); });
    });
}

void VXMainWindowController::nextLoadStage(const std::shared_ptr<VXDocument>& document, bool returning,
                                           std::function<void()> stage) {
    // The panels, the preset and the canvas each take tens of milliseconds on
    // a large photograph: one turn each keeps the window answering. The sheet
    // is up meanwhile, and a document replaced in between is left alone.
    if (returning) {
        stage();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<VXDocument> weak = document;
    vx::DispatchQueue::main()->async([this, alive, weak, stage = std::move(stage)] {
        if (alive.expired() || !weak.lock() || weak.lock() != document_) return;
        stage();
    });
}

void VXMainWindowController::proposePresetForLoadedDocument(const std::shared_ptr<VXDocument>& document,
                                                            std::uint64_t rememberedHash, bool returning) {
    auto image = document->layerController()->image();
    if (!image) return;
    // The presets list, the grid's thumbnails and the proposal below
    // take the groups of the photo's kind: RAW exactly when its layers are.
    VXPresetManager::sharedManager().setIsRaw(VXPresetManager::isRawPhoto(*image));
    // The proposed preset goes on the active layer; a fresh stack has none yet.
    const auto& layers = document->layerController()->layers();
    const auto active = VXLayerCoordinator::activeLayer();
    if (!layers.empty() && std::find(layers.begin(), layers.end(), active) == layers.end())
        VXLayerCoordinator::activateLayer(layers.back());
    // From here on the user's choices are remembered; a stored hash that
    // names no preset is kept until then.
    recordsActivePreset_ = true;
    if (returning) {
        // The presets of its layers came back with it (setDocument); the panel shows them.
        sidePanel_->reloadCurrentTab();
    } else if (auto preset = proposedPreset(rememberedHash, document->hasRestoredEdit(), *image)) {
        // A restored edit keeps its values; the preset is only recorded as active.
        VXLayerCoordinator::activatePresetShouldApplyParams(preset, !document->hasRestoredEdit());
        sidePanel_->reloadCurrentTab();
    }
}

void VXMainWindowController::showLoadedDocument(const std::shared_ptr<VXDocument>& document, bool returning) {
    auto image = document->layerController()->image();
    status_->setText(QString("%1 × %2")
                         .arg(image ? qulonglong(image->imageWidth()) : 0)
                         .arg(image ? qulonglong(image->imageHeight()) : 0));
    bindCanvas(document);
    openedDocument_ = document;
    // The sheet stays up until the canvases hold the photo's pictures,
    // which are built off the main thread; what follows a load (and
    // wants the sheet down) comes after it.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<VXDocument> weak = document;
    preview_->controller().whenPicturesReady([this, alive, weak, returning] {
        if (alive.expired() || weak.lock() != document_) return;
        vx::ui::VXProgressSheets::endProgressForWindow(window_.get());
        if (!returning) afterLoadWithSheetDown();
    });
    // The grid shows the current default group's presets on the photograph.
    presetCollection_->setLayerController(document->layerController());
    if (auto group = VXPresetManager::sharedManager().currentDefaultPresetGroup())
        presetCollection_->setVisiblePresets(group->presets());
    presetCollection_->refreshThumbnails();
    if (!returning) {
        // Opening is not editing: what the load and the proposed preset
        // recorded on the way is no step to undo and no change to save.
        document->undoManager().removeAllActions();
        document->updateChangeCount(VXDocument::Change::Cleared);
        if (controller_) controller_->documentDidFinishLoading(document, true);
    }
    if (loadFinishedHandler_ && document == document_) loadFinishedHandler_(document, true);
}

void VXMainWindowController::loadDidFail(const std::shared_ptr<VXDocument>& document) {
    if (loadFinishedHandler_) loadFinishedHandler_(document, false);
    // The same alert as for a file refused before it is shown: it names the
    // file and this program (a limit of this computer is said as such).
    const std::string path = document->filePath().value_or(document->documentPath());
    if (document->loadError())
        showBrokenImageAlertWithImagePath(path, *document->loadError());
    else
        showBrokenImageAlertWithImagePath(path, std::string());
    // A host's run has nothing else to show: it ends, and the host is told.
    // Its photograph was never among the recent ones.
    if (VXSPluginModeManager::sharedManager().isPluginMode()) {
        const auto& error = document->loadError();
        const std::string reason =
            path + " cannot be loaded" + (error ? ": " + error->localizedDescription() : std::string());
        parked_ = {};
        if (controller_) controller_->closeDocument(document);
        window_->hide();
        VXPluginSession::shared().cancelWithoutResult(reason);
        return;
    }
    VXRecentDocuments::removeLastRecentURL();
    // The photograph this one was to replace is shown again.
    if (controller_->documentDidFinishLoading(document, false)) return;
    parked_ = {};
    controller_->closeDocument(document);
    window_->hide();
    controller_->runCustomOpenDialog();
}

void VXMainWindowController::afterLoadWithSheetDown() {
    // Only a photograph that loaded can be applied without the user.
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && plugin.isProcessAutomatically()) {
        std::weak_ptr<bool> alive = alive_;
        vx::DispatchQueue::main()->async([this, alive] {
            if (!alive.expired()) applyPlugin();
        });
    }
    // The application offers its plug-ins after a photograph loads; the extension never does.
    if constexpr (!vx::kExtensionBuild) {
        if (!plugin.isPluginMode()) {
            std::weak_ptr<bool> alive = alive_;
            vx::DispatchQueue::main()->async([this, alive] {
                if (!alive.expired()) offerPluginInstallation();
            });
        }
    }
}

std::shared_ptr<VXPreset> VXMainWindowController::proposedPreset(std::uint64_t rememberedHash,
                                                                 bool hasRestoredEdit, const VXImage& image) {
    // The photo's own kind (RAW or not), whatever the shared flag holds at the moment.
    return proposedPreset(
        rememberedHash, hasRestoredEdit, [&] { return VXPresetManager::sharedManager().defaultPresetForImage(image); },
        &image);
}

std::shared_ptr<VXPreset> VXMainWindowController::proposedPreset(std::uint64_t rememberedHash, bool hasRestoredEdit,
                                                                 float isoSpeed, bool appleMobile) {
    return proposedPreset(
        rememberedHash, hasRestoredEdit,
        [&]() -> std::shared_ptr<VXPreset> {
            const auto iso = VXPresetManager::wholeISOSteps(isoSpeed);
            if (!iso) return nullptr;
            return VXPresetManager::sharedManager().defaultPresetWithISOSpeed(*iso, appleMobile);
        },
        nullptr);
}

std::shared_ptr<VXPreset> VXMainWindowController::proposedPreset(
    std::uint64_t rememberedHash, bool hasRestoredEdit, const std::function<std::shared_ptr<VXPreset>()>& byIso,
    const VXImage* image) {
    auto& manager = VXPresetManager::sharedManager();
    std::shared_ptr<VXPreset> preset = rememberedHash ? manager.defaultPresetWithHash(rememberedHash) : nullptr;
    if (!preset && !hasRestoredEdit) preset = byIso();
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && plugin.pluginOwner() == 0 && plugin.presetName() && plugin.presetID()) {
        if (auto named = manager.presetWithName(*plugin.presetName(), *plugin.presetID())) {
            // The identifier names one group's preset; the photo gets the preset of
            // that name for its kind, as a batch run given the name does.
            auto forKind = image ? manager.presetWithNameForImage(named->name(), *image) : nullptr;
            preset = forKind ? forKind : named;
        }
    }
    return preset;
}

void VXMainWindowController::bindCanvas(const std::shared_ptr<VXDocument>& document) {
    // The photo area renders the document's layer stack; a new photograph
    // opens under the curtain at 200 %, so the edit and the original show side by side.
    preview_->controller().setLayerController(document->layerController());
    zoomAndCompareDidLoad(document);
}

bool VXMainWindowController::isWindowVisible() const { return window_->isVisible(); }

void VXMainWindowController::showWindow() {
    window_->show();
    if (document_ && status_->text() == vx::localized(kProcessingTitle) &&
        !vx::ui::VXProgressSheets::isProgressActive(window_.get()))
        vx::ui::VXProgressSheets::beginProgressForWindow(window_.get(), vx::localized(kProcessingTitle));
}

void VXMainWindowController::makeKeyAndOrderFront() {
    window_->raise();
    window_->activateWindow();
    vx::ui::VXProgressSheets::orderSheetFront(window_.get());
}

bool VXMainWindowController::hasAttachedSheet() const {
    if (vx::ui::VXProgressSheets::isProgressActive(window_.get())) return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::WindowModal && w->parentWidget() && w->parentWidget()->window() == window_.get())
            return true;
    return false;
}

bool VXMainWindowController::windowShouldClose() {
    // A host's run ends with its window, without the save question.
    if (VXSPluginModeManager::sharedManager().isPluginMode()) {
        if (document_ && controller_) controller_->closeDocument(document_);
        VXPluginSession::shared().endIfNeeded();
        return true;
    }
    if (auto document = document_) {
        if (document->isDocumentEdited()) {
            switch (VXDialogService::shared().runModalAlert(VXDocumentController::saveAlertWithDocument(*document))) {
            case VXDialogService::kDefaultReturn:
                if (!document->saveDocument()) return false;
                break;
            case VXDialogService::kAlternateReturn: break;
            default: return false;
            }
        }
        controller_->closeDocument(document);
    }
    // Back to the open window once this one is gone.
    vx::DispatchQueue::main()->after(0, [controller = controller_] {
        if (controller->documents().empty()) controller->runCustomOpenDialog();
    });
    return true;
}

// --- Where the two programs differ ---

namespace {

VXMainWindowController::PluginInstaller& installer() {
    static VXMainWindowController::PluginInstaller shared;
    return shared;
}

}  // namespace

std::unique_ptr<vx::ui::VXCropBarController> VXMainWindowController::newCropBarController() {
    if constexpr (vx::kExtensionBuild) return std::make_unique<vx::ui::VXExtCropBarController>();
    else return std::make_unique<vx::ui::VXCropBarController>();
}

void VXMainWindowController::exportedFileWasWritten(const std::string&) {
    if constexpr (vx::kExtensionBuild) VXRateWindow::runWindowIfNeeded();
}

void VXMainWindowController::setPluginInstaller(PluginInstaller value) { installer() = std::move(value); }

void VXMainWindowController::offerPluginInstallation() {
    const PluginInstaller& shared = installer();
    if (!shared.start || !shared.checkAndReinstall) return;
    auto defaults = vx::UserDefaults::standard();
    if (defaults->boolForKey(kApplicationIsNotFirstTimeRunning)) {
        shared.checkAndReinstall(window_.get());
        return;
    }
    VXDialogService::Alert alert;
    alert.messageText = vx::localized("Installing %@ as a plug-in needs to locate supported host software.")
                            .replace("%@", QString::fromStdString(vx::BundleInfo::name().value_or("Quenara")))
                            .toStdString();
    alert.informativeText = vx::localized("The system may ask you to enter account password.").toStdString();
    alert.defaultButton = vx::localized("OK").toStdString();
    VXDialogService::shared().runModalAlert(alert);
    shared.start(window_.get());
    defaults->setObjectForKey(vx::Value(true), kApplicationIsNotFirstTimeRunning);
    defaults->synchronize();
}
