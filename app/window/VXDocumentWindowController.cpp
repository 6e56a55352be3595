#include "app/window/VXDocumentWindowController.h"

#include "platform/BundleInfo.h"
#include "platform/RawDataGuard.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <cctype>
#include <filesystem>

namespace {

std::string fill(std::string format, const std::string& value) {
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

namespace {
// An error's words as a sentence of their own.
std::string sentenceOf(const vx::Error& error) {
    std::string sentence = error.localizedDescription();
    sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
    if (sentence.back() != '.') sentence += '.';
    return sentence;
}
}  // namespace

std::optional<std::string> VXDocumentWindowController::limitSentence(const vx::Error& error) {
    if (error.domain() != vx::kVXErrorDomain || error.localizedDescription().empty()) return std::nullopt;
    // The copy the program makes of a file could not be written (its caches
    // folder): a fault of this computer's folders, not of the file.
    if (error.code() != vx::kErrorTooLarge && error.code() != vx::kErrorCancelled &&
        error.code() != vx::kErrorWriteFailed)
        return std::nullopt;
    return sentenceOf(error);
}

void VXDocumentWindowController::showBrokenImageAlertWithImagePath(const std::string& path, const vx::Error& error) {
    auto sentence = limitSentence(error);
    // A camera RAW file whose picture data are cut short is damaged, and the alert says how.
    if (!sentence && error.domain() == vx::kVXErrorDomain && error.code() == vx::kErrorCorruptData &&
        error.localizedDescription() == vx::kRawDataCutShortText)
        return showBrokenImageAlertWithImagePath(path, sentenceOf(error));
    if (!sentence) return showBrokenImageAlertWithImagePath(path, std::string());
    VXDialogService::Alert alert;
    alert.messageText =
        fill("The file \"%@\" could not be opened.", std::filesystem::path(path).filename().string());
    alert.informativeText = *sentence;
    alert.defaultButton = "OK";
    VXDialogService::shared().runModalAlert(alert);
}
