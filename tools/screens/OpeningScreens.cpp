// The window while a 24 MP photograph opens over the one it shows, as File >
// Open does: the new photo is bound to the window and its quick stand-in
// shows under the "Processing..." sheet until the full decode has loaded.
#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXOpenPanelDialog.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXLayerController.h"
#include "platform/DecoderProcess.h"
#include "platform/ResourceResolver.h"
#include "platform/qt/QtLocalization.h"
#include "tools/screens/Composite.h"
#include "tools/screens/ScreenImages.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <fstream>

using vx::screens::Composite;
using vx::screens::ScreenRegistry;

namespace {

template <typename F>
bool spinUntil(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

std::unique_ptr<QWidget> openingLargePhotoScreen() {
    QTemporaryDir folder;
    const QImage photo = vx::screens::screenPhoto();
    const std::string first = folder.filePath("coffee.jpg").toStdString();
    photo.save(QString::fromStdString(first), "JPEG", 92);
    // 6000 × 4000: the photograph drawn large, with a frame so the stand-in shows its edges.
    QImage large(6000, 4000, QImage::Format_RGB32);
    {
        QPainter p(&large);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 6000, 4000), photo);
        p.setPen(QPen(QColor(240, 240, 240), 80));
        p.drawRect(QRect(40, 40, 5920, 3920));
    }
    const std::string second = folder.filePath("harbour-24mp.jpg").toStdString();
    large.save(QString::fromStdString(second), "JPEG", 90);

    VXDocumentController controller([&controller]() -> std::unique_ptr<VXDocumentWindowController> {
        return std::make_unique<VXMainWindowController>(&controller);
    });
    controller.setNoWindowHandler([] {});
    std::shared_ptr<VXDocument> document;
    auto opened = [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; };
    controller.openDocumentWithContentsOfURL(first, true, opened);
    VXMainWindowController* window = nullptr;
    spinUntil(
        [&] {
            window = document ? dynamic_cast<VXMainWindowController*>(document->windowController()) : nullptr;
            return window && window->zoomSegmentedControl()->canChangeIndex();
        },
        30000);
    if (!window) return std::make_unique<Composite>(QSize(1100, 700));
    QMainWindow* main = window->window();
    main->resize(1100, 700);
    main->move(0, 0);
    window->fitToScreen();
    spinUntil([] { return false; }, 1500);

    // The 24 MP photo opens: from its binding its stand-in shows under the
    // sheet. A decoder that starts a second late, as on a busy machine, keeps
    // the stand-in's moment apart from the full decode's on every machine.
    QTemporaryDir helperFolder;
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    const QString helper = helperFolder.filePath("decoder");
    if (real) {
        QFile script(helper);
        if (script.open(QIODevice::WriteOnly)) {
            script.write(("#!/bin/sh\nsleep 1\nexec '" + *real + "' \"$@\"\n").c_str());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            vx::DecoderProcess::setHelperPath(helper.toStdString());
        }
    }
    controller.openDocumentWithContentsOfURL(second, true, opened);
    auto& preview = window->previewView()->controller();
    spinUntil(
        [&] {
            const bool bound = window->document() == document;
            const bool standIn = bound && preview.layerController() && !document->layerController()->image();
            return standIn || (bound && document->layerController()->image());
        },
        30000);
    spinUntil([] { return false; }, 60);  // the canvas paints the stand-in
    vx::DecoderProcess::setHelperPath(std::nullopt);

    const int i = vx::ui::VXProgressSheets::windows().indexOf(main);
    QWidget* sheet = i < 0 ? nullptr : vx::ui::VXProgressSheets::sheets()[i].data();
    auto board = std::make_unique<Composite>(main->size());
    board->draw(main, QPoint());
    if (sheet) board->draw(sheet, sheet->mapToGlobal(QPoint()) - main->mapToGlobal(QPoint()));
    // The gallery grabs the board after this window is gone: the load ends here.
    spinUntil([&] { return document->layerController()->image() != nullptr; }, 30000);
    controller.closeDocument(document);
    main->hide();
    return board;
}

ScreenRegistry::Add openingLargePhoto("app-main-window-opening-24mp-photo", openingLargePhotoScreen);

}  // namespace

namespace {

// The open panel on a folder of photographs (camera RAW and every JPEG
// spelling among them), a project, a folder and a file whose name is not
// UTF-8 (shown with a replacement character), one photo chosen.
std::unique_ptr<QWidget> openPanelScreen() {
    static QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    QDir(folder.path()).mkdir("Holiday 2026");
    const QImage photo = vx::screens::screenPhoto();
    photo.save(folder.filePath("coffee.jpg"), "JPEG", 92);
    photo.save(folder.filePath("harbour at dusk.png"), "PNG");
    for (const char* name : {"evening.vxq", "notes.txt", "caf\xe9 terrace.jpg", "night market.NRW", "scan.jfif",
                             "old film.crw"})
        std::ofstream(root + "/" + name) << "x";
    auto panel = std::make_unique<VXOpenPanelDialog>();
    // The Open command's own filter.
    panel->setNameFilter(VXOpenPanelDialog::nameFilter(vx::localized("Photographs and projects"),
                                                       VXDocumentController::openableExtensions()));
    panel->setDirectory(root);
    panel->selectFile("coffee.jpg");
    panel->resize(760, 480);
    return panel;
}

ScreenRegistry::Add openPanel("app-open-panel", openPanelScreen);

}  // namespace
