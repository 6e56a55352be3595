// The main window with a photograph in each editing mode: brush, gradient
// and crop (the bars under the canvas, the crop button, the undo buttons);
// the brush popover from the brush bar's drop-down, the background menu of
// a right-click beside the picture, the window on small screens, and the
// acknowledgements over the dimmed window.
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/window/VXAcknowledgementWindow.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>

using vx::screens::ScreenRegistry;
using Preview = vx::canvas::VXPreviewController;

namespace {

class EditingModeScreen final : public QWidget {
public:
    EditingModeScreen(const std::string& photo, std::int8_t state, QSize size = QSize(1280, 800),
                      std::function<void(VXMainWindowController&)> then = {})
        : documents_([this]() -> std::unique_ptr<VXDocumentWindowController> {
              return std::make_unique<VXMainWindowController>(&documents_);
          }) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(size);
        documents_.setNoWindowHandler([] {});
        std::shared_ptr<VXDocument> document;
        documents_.openDocumentWithContentsOfURL(photo, true,
                                                 [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        // The photo decodes in the background; the screen waits for it (bounded).
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 &&
               !(document && document->windowController() && VXLayerCoordinator::activeLayer() &&
                 document->layerController()->image()))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* window = document ? dynamic_cast<VXMainWindowController*>(document->windowController()) : nullptr;
        if (!window) return;
        QMainWindow* main = window->window();
        main->setParent(this, Qt::Widget);
        layout->addWidget(main);
        main->show();
        if (state == Preview::kCrop) {
            window->cropButton()->click();
            while (timer.elapsed() < 15000 && window->actionState() != Preview::kCrop)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        } else {
            window->toggleActionState(state);
        }
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (then) {
            // Laid out at the screen's size first: what comes next places itself by it.
            show();
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
            then(*window);
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

private:
    VXDocumentController documents_;
};

#ifdef QUENARA_TESTDATA
static ScreenRegistry::Add brush("app-mode-brush", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kBrush);
});
static ScreenRegistry::Add gradient("app-mode-gradient", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kGradient);
});
static ScreenRegistry::Add crop("app-mode-crop", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kCrop);
});
// The brush popover opened from the brush bar's drop-down button.
static ScreenRegistry::Add brushPopover("app-mode-brush-popover", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kBrush, QSize(1280, 800),
                                               [](VXMainWindowController& window) {
                                                   if (auto* bar = window.brushControlController())
                                                       if (auto* panel = bar->panelController())
                                                           window.showBrushContextMenuFromButton(panel->dropdownButton());
                                               });
});
// The window filling a 1366 x 768 screen, and a 2560 x 1440 screen at scale 2
// ("--scale 2"), each less a 28-point panel.
static ScreenRegistry::Add smallScreen("app-main-window-1366x740", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kNone, QSize(1366, 740));
});
static ScreenRegistry::Add scaledScreen("app-main-window-1280x692", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kNone, QSize(1280, 692));
});
static ScreenRegistry::Add smallScreenBrush("app-mode-brush-1280x692", [] {
    return std::make_unique<EditingModeScreen>(QUENARA_TESTDATA "/coffee.png", Preview::kBrush, QSize(1280, 692));
});
// Help > Acknowledgements: the overlay its interface builds, centred on the
// dimmed window (the gallery grabs one widget, so it is drawn inside it), at
// the top of its text and scrolled to the end.
std::unique_ptr<QWidget> acknowledgementsScreen(bool scrolledToEnd) {
    return std::make_unique<EditingModeScreen>(
        QUENARA_TESTDATA "/coffee.png", Preview::kNone, QSize(1280, 800), [scrolledToEnd](VXMainWindowController& window) {
            QMainWindow* main = window.window();
            vx::ui::VXTopBarLessWindow::setDimmed(main, true, false);
            const auto nib = vx::ui::InterfaceRegistry::shared().load(VXAcknowledgementWindow::kClassName);
            if (!nib) return;
            auto overlay = vx::ui::InterfaceRegistry::instantiateFirst<VXAcknowledgementWindow>(*nib, nullptr);
            if (!overlay) return;
            QWidget* host = main->parentWidget();
            overlay->setParent(host, Qt::Widget);
            overlay->move(vx::ui::VXOverlayWindow::centredOrigin(main->geometry(), overlay->size()));
            VXAcknowledgementWindow* shown = overlay.release();
            shown->show();
            if (scrolledToEnd) {
                QScrollBar* bar = shown->textView()->verticalScrollBar();
                bar->setValue(bar->maximum());
            }
        });
}
static ScreenRegistry::Add acknowledgements("app-acknowledgements", [] { return acknowledgementsScreen(false); });
static ScreenRegistry::Add acknowledgementsEnd("app-acknowledgements-end", [] { return acknowledgementsScreen(true); });
#endif

// The menu a right-click beside the picture opens (and View > Background),
// drawn in place as a plain widget.
class BackgroundMenuScreen final : public QWidget {
public:
    BackgroundMenuScreen() : window_(std::make_unique<VXMainWindowController>(nullptr)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QMenu* menu = window_->makeBackgroundSelectionMenu(this);
        menu->setWindowFlags(Qt::Widget);
        layout->addWidget(menu);
        resize(menu->sizeHint());
    }

private:
    std::unique_ptr<VXMainWindowController> window_;
};

static ScreenRegistry::Add backgroundMenu("app-background-menu", [] { return std::make_unique<BackgroundMenuScreen>(); });

}  // namespace
