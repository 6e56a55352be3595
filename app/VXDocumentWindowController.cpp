/*
 * Builds the alert for an image that cannot be opened and runs it through the dialog service,
 * showing the file's name without its folder.
 */
#include "app/VXDocumentWindowController.h"

#include "ui/toolkit/VXDialogService.h"
#include "platform/BundleInfo.h"

#include <filesystem>

namespace {

std::string fill(std::string format, const std::string& value) {
    // Only the first placeholder is filled and the value is not scanned again, so a file name
    // holding %@ stays as it is.
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

void VXDocumentWindowController::showBrokenImageAlertWithImagePath(const std::string& path,
                                                                   const std::string& reason) {
    VXDialogService::Alert alert;
    alert.messageText =
        fill("The file \"%@\" could not be opened.", std::filesystem::path(path).filename().string());
    alert.informativeText = fill("It may be damaged or use a file format that %@ doesn\u2019t recognize.",
                                 vx::BundleInfo::name().value_or("Quenara"));
    if (!reason.empty()) alert.informativeText += "\n\n" + reason;
    alert.defaultButton = "OK";
    VXDialogService::shared().runModalAlert(alert);
}
