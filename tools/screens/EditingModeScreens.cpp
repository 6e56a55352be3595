// The main window with a photograph in each editing mode: brush, gradient
// and crop (the bars under the canvas, the crop button, the undo buttons).
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXMainWindowController.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "ui/canvas/VXPreviewController.h"
#include "tools/screens/ScreenRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QVBoxLayout>

using vx::screens::ScreenRegistry;
using Preview = vx::canvas::VXPreviewController;

namespace {

class EditingModeScreen final : public QWidget {
public:
    EditingModeScreen(const std::string& photo, std::int8_t state)
        : documents_([this]() -> std::unique_ptr<VXDocumentWindowController> {
              return std::make_unique<VXMainWindowController>(&documents_);
          }) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(1280, 800);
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
#endif

}  // namespace
