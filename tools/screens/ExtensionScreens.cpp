// Screens of the editing extension (built into quenara-screens-extension, with
// the extension's libraries): the host's editing screen with the editor
// embedded, a photo loaded; the extension's crop bar.
#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXCropDescription.h"
#include "engine/VXLayerController.h"
#include "extension/PhotoEditingViewController.h"
#include "extension/VXExtensionHostWindow.h"
#include "tools/screens/Composite.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/crop/VXExtCropBarController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QVBoxLayout>

using vx::screens::ScreenRegistry;

namespace {

// Owns what the screen shows: the document controller, the extension and the host's window.
class ExtensionScreen final : public QWidget {
public:
    explicit ExtensionScreen(const std::string& photo)
        : documents_([] { return std::unique_ptr<VXDocumentWindowController>(); }), extension_(&documents_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* window = new VXExtensionHostWindow(extension_.view(), QString::fromStdString(photo.substr(photo.rfind('/') + 1)));
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        resize(1100, 720);
        if (photo.empty()) return;
        extension_.whenEditSettled([window](PhotoEditingViewController::EditState state) {
            window->setDoneOffered(state == PhotoEditingViewController::EditState::Ready);
        });
        extension_.startContentEditingWithInput({photo, std::nullopt, "/dev/null"});
        // The photo decodes in the background; the screen waits for it (bounded).
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && extension_.editState() == PhotoEditingViewController::EditState::Loading)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

private:
    VXDocumentController documents_;
    PhotoEditingViewController extension_;
};

static ScreenRegistry::Add extensionEditing("extension-editing-window", [] {
#ifdef QUENARA_TESTDATA
    return std::make_unique<ExtensionScreen>(QUENARA_TESTDATA "/coffee.png");
#else
    return std::make_unique<ExtensionScreen>("");
#endif
});

// The crop bar the extension's window shows while cropping, at its own width.
std::unique_ptr<QWidget> extensionCropBarScreen() {
    constexpr int w = vx::ui::VXExtCropBarController::kDefaultWidth;
    auto board = std::make_unique<QWidget>();
    board->resize(w, vx::ui::VXCropBarController::kHeight);
    auto bar = VXMainWindowController::newCropBarController();
    bar->view()->setParent(board.get());
    bar->view()->setGeometry(0, 0, w, vx::ui::VXCropBarController::kHeight);
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({6000, 4000}));
    d->setCropRect({600, 400, 4800, 3200});
    d->setAspectRatio({3, 2});
    d->setRotation(7.25 / 180 * 3.141592653589793);
    d->setGuidesType(1);
    bar->setCropDescription(d);
    bar.release()->setParent(board.get());
    return board;
}

static ScreenRegistry::Add extensionCropBar("extension-crop-bar", extensionCropBarScreen);

// The top bar the extension's interface builds, at the window's usual width.
std::unique_ptr<QWidget> extensionTopBarScreen() {
    VXMainWindowController controller(nullptr);
    // The extension's window is never shown: its content is, embedded in the host's view.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.window()->centralWidget());
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1100, 700);
    host.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    QWidget* bar = controller.topBar();
    auto board = std::make_unique<vx::screens::Composite>(bar->size(), Qt::transparent);
    board->draw(bar, QPoint());
    return board;
}

static ScreenRegistry::Add extensionTopBar("extension-top-bar", extensionTopBarScreen);

}  // namespace
