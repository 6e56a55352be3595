// The main window's output commands, kept apart from the window's set-up.
#include "app/export/VXExportCommands.h"
#include "app/window/VXMainWindowController.h"

#include <QMainWindow>

// Builds the export commands on the first call and returns the same object from then on. The
// document is handed in as a lambda, so each query sees the current document_, not the one at
// creation.
VXExportCommands& VXMainWindowController::exportCommands() {
    if (!exportCommands_) {
        exportCommands_ = std::make_unique<VXExportCommands>(window(), [this] { return document_; }, controller_);
        exportCommands_->setFileWrittenHandler([this](const std::string& path) { exportedFileWasWritten(path); });
    }
    return *exportCommands_;
}

void VXMainWindowController::export_() { exportCommands().export_(); }

void VXMainWindowController::printDocument() { exportCommands().printDocument(); }
