/*
 * Keeps the one installed dialog service and supplies the silent one that answers until another is
 * set. current() holds the owning pointer, shared() hands out a reference to its target, and
 * setShared swaps it. The base class bodies answer as if there were no interface, so a service
 * that overrides none of them still answers its callers.
 */
#include "ui/toolkit/windows/VXDialogService.h"

#include "platform/DispatchQueue.h"
#include "platform/Log.h"

#include <QDialog>

namespace {

// Without an interface: alerts take their default answer, panels find nothing.
class SilentDialogService final : public VXDialogService {
public:
    int runModalAlert(const Alert& alert) override {
        VX_LOG_INFO("Alert: %s %s", alert.messageText.c_str(), alert.informativeText.c_str());
        return kDefaultReturn;
    }
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override {
        // The answer is known at once, so the completion runs before this returns.
        if (completion) completion(runModalAlert(alert));
    }
    void presentError(const vx::Error& error) override { VX_LOG_ERROR("%s", error.toString().c_str()); }
    std::optional<std::string> runSavePanel(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> runOpenPanel(const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    OpenWindowResult runOpenWindow() override { return {std::nullopt, true}; }
    bool isOpenWindowShown() const override { return false; }
    void closeOpenWindow() override {}
    bool isModalSessionRunning() const override { return false; }
    void abortModal() override {}
};

std::shared_ptr<VXDialogService>& current() {
    // Created on first use, so it is ready even for callers running during static initialization.
    static std::shared_ptr<VXDialogService> service = std::make_shared<SilentDialogService>();
    return service;
}

}  // namespace

void VXDialogService::beginCustomSheet(QDialog* sheet) {
    if (sheet) sheet->reject();
}

void VXDialogService::beginSavePanelSheet(std::shared_ptr<VXSavePanel>, QWidget*, std::function<void(bool)> completion) {
    // Queued rather than called directly, so a caller on the main thread returns before it hears
    // of the cancel.
    if (completion) vx::DispatchQueue::main()->async([completion] { completion(false); });
}

bool VXDialogService::runPrintPanels(QPrinter&, QWidget*) { return false; }

VXDialogService& VXDialogService::shared() { return *current(); }

std::shared_ptr<VXDialogService> VXDialogService::setShared(std::shared_ptr<VXDialogService> service) {
    // Copied before the swap, so the old service stays alive and the caller can install it again
    // later.
    auto previous = current();
    current() = service ? std::move(service) : std::make_shared<SilentDialogService>();
    return previous;
}
