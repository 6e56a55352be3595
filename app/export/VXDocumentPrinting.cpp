// The document's print road: the export image, the page setup and print
// panels, and one page fitted inside equal margins.
#include "app/VXDocument.h"
#include "app/export/VXPrintOperation.h"
#include "engine/VXLayerController.h"
#include "platform/Localization.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QPointer>
#include <QPrinter>
#include <QWidget>

namespace {

constexpr const char* kPrintErrorDomain = "com.veltrix.corvane";

}  // namespace

QPrinter& VXDocument::printInfo() {
    // Made on first use and then kept, so the panels and the print operation work on the same
    // printer, and a later print of this document starts from it as it was left.
    if (!printInfo_) printInfo_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return *printInfo_;
}

std::unique_ptr<VXPrintOperation> VXDocument::printOperationWithSettings(QPrinter& printer, vx::Error* error) {
    auto image = exportImage();
    if (!image) {
        if (error) *error = vx::Error(kPrintErrorDomain, -1, vx::VXLocalizedString("Print error"));
        return nullptr;
    }
    // The page shows the photograph turned as the canvas does.
    auto controller = layerController();
    // Without a layer controller the orientation passed is 1.
    return std::make_unique<VXPrintOperation>(std::move(image), printer, controller ? controller->orientation() : 1);
}

void VXDocument::printDocument(QWidget* window) {
    // The image may arrive after the document or the window has gone, so both are held weakly: a
    // lost document ends the callback, a lost window becomes a null owner.
    std::weak_ptr<VXDocument> weak = weak_from_this();
    QPointer<QWidget> owner(window);
    generateImageForExport([weak, owner](vx::Result<std::shared_ptr<const vx::Bitmap>> image) {
        auto self = weak.lock();
        if (!self || self->isClosed()) return;
        // The delivered image only tells success from failure here; printOperationWithSettings
        // takes the one it prints from exportImage().
        if (!image) {
            VXDialogService::shared().presentError(image.error());
            return;
        }
        QPrinter& printer = self->printInfo();
        // A false answer from the panels ends the job without an error message.
        if (!VXDialogService::shared().runPrintPanels(printer, owner.data())) return;
        vx::Error error;
        auto operation = self->printOperationWithSettings(printer, &error);
        if (!operation) {
            VXDialogService::shared().presentError(error);
            return;
        }
        if (!operation->runOperation())
            VXDialogService::shared().presentError(
                vx::Error(kPrintErrorDomain, -1, vx::VXLocalizedString("Print error")));
    });
}
