// quenara-extension: one edit of one photo through the editing extension, with
// files in place of the photo library.
//
//   quenara-extension PHOTO EDITED.tiff ADJUSTMENT.plist [--adjustment KEPT.plist] [--done]
//
// The editor opens on PHOTO; KEPT.plist, the record kept for the photo, is
// offered to the extension as a library offers it, and declined. Done writes
// the edited photo and its adjustment data, Cancel leaves both untouched.
// --done hands the edit back at the moment Done is offered (the photo loaded
// and its proposed preset applied), without waiting for a click. Exit status:
// 0 written, 1 failed, 2 usage (also two paths naming one file), 3 cancelled.

#include "app/VXDocument.h"
#include "app/VXDocumentController.h"
#include "app/VXQtDialogService.h"
#include "app/VXStartup.h"
#include "engine/VXLayerController.h"
#include "extension/PhotoEditingViewController.h"
#include "extension/VXExtensionHostWindow.h"
#include "extension/VXFileEditingHost.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/panels/textures/VXTexture.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QApplication>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

int usage() {
    std::cerr << "usage: quenara-extension PHOTO EDITED.tiff ADJUSTMENT.plist [--adjustment KEPT.plist] [--done]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::optional<std::string> kept;
    bool doneAtOnce = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--adjustment" && i + 1 < argc) kept = argv[++i];
        else if (arg == "--done") doneAtOnce = true;
        else if (arg.size() > 1 && arg[0] == '-') return usage();
        else positional.push_back(arg);
    }
    if (positional.size() != 3) return usage();
    for (const auto& path : positional)
        if (path.empty()) return usage();
    if (kept && kept->empty()) return usage();
    namespace fs = std::filesystem;
    VXFileEditingHost::Request request{fs::absolute(positional[0]).string(), fs::absolute(positional[1]).string(),
                                       fs::absolute(positional[2]).string(), kept};
    if (auto clash = VXFileEditingHost::pathClash(request)) {
        std::cerr << "quenara-extension: " << *clash << "; nothing is written" << std::endl;
        return 2;
    }
    // A pipe or a device named as the photo or the kept record is refused
    // before anything opens it (opening a pipe waits for a writer).
    for (const auto* input : {&request.photo, request.adjustmentData ? &*request.adjustmentData : nullptr}) {
        struct stat st {};
        if (input && ::stat(input->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            std::cerr << "quenara-extension: " << *input << ": it is not an ordinary file; nothing is written"
                      << std::endl;
            return 1;
        }
    }

    QApplication application(argc, argv);
    // The editor's canvas will be made: its renderer is chosen meanwhile, off the main thread.
    vx::ui::DisplayRendererChoice::prepare();
    vx::QtMainQueueDriver driver;
    VXStartup::startInterface();
    // Unattended (--done), alerts answer their default button rather than wait for a click.
    auto dialogs = std::make_shared<VXQtDialogService>();
    auto previousDialogs = doneAtOnce ? nullptr : VXDialogService::setShared(dialogs);

    // The extension never shows a document window of the controller's own.
    VXDocumentController documents([] { return std::unique_ptr<VXDocumentWindowController>(); });
    int status = 1;
    {
        PhotoEditingViewController extension(&documents);
        VXExtensionHostWindow window(extension.view(), QString::fromStdString(fs::path(request.photo).filename().string()));
        dialogs->setSheetParent(&window);
        VXFileEditingHost host(extension);

        auto finish = [&] {
            window.setFinishing(true);
            // Done answers on a worker; the main queue hands the outcome over to the main thread.
            host.done([&](vx::Status outcome) {
                vx::DispatchQueue::main()->async([&, outcome] {
                    if (!outcome)
                        std::cerr << "quenara-extension: " << outcome.error().localizedDescription() << std::endl;
                    status = outcome ? 0 : 1;
                    QApplication::quit();
                });
            });
        };
        window.onDone = finish;
        window.onCancel = [&] {
            const bool cancelled = host.cancel([] {
                VXDialogService::Alert alert;
                alert.messageText = "Discard changes?";
                alert.informativeText = "The photo stays as it was.";
                alert.defaultButton = "Discard";
                alert.alternateButton = "Keep Editing";
                return VXDialogService::shared().runModalAlert(alert) == VXDialogService::kDefaultReturn;
            });
            if (!cancelled) return;
            status = 3;
            window.setFinishing(true);
            QApplication::quit();
        };
        // Done is offered, and --done hands the edit back, at the same moment:
        // the photo is in the editor with its proposed preset applied. A photo
        // that could not be loaded is handed back with --done as nothing edited.
        extension.whenEditSettled([&](PhotoEditingViewController::EditState state) {
            window.setDoneOffered(state == PhotoEditingViewController::EditState::Ready);
            if (doneAtOnce) vx::DispatchQueue::main()->async(finish);  // once the load's own step has ended
        });
        host.begin(request);
        if (!doneAtOnce) window.show();
        QApplication::exec();
        VXLayerController::waitForBackgroundWork();
        vx::ui::VXTexture::waitForBackgroundWork();
        vx::UserDefaults::standard()->flush();
    }
    if (!doneAtOnce) VXDialogService::setShared(previousDialogs);
    return status;
}
