// Screens of the editing extension (built into quenara-screens-extension, with
// the extension's libraries): the host's editing screen with the editor
// embedded, a photo loaded.
#include "app/VXDocumentController.h"
#include "engine/VXLayerController.h"
#include "extension/PhotoEditingViewController.h"
#include "extension/VXExtensionHostWindow.h"
#include "ui/screens/ScreenRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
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
        extension_.startContentEditingWithInput({photo, std::nullopt, "/dev/null"});
        // The photo decodes in the background; the screen waits for it (bounded).
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            auto controller = extension_.document()->layerController();
            if (controller && controller->image()) break;
        }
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

}  // namespace
