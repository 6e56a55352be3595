// Scripted panels for the export tests: alerts and errors are recorded, a
// save panel is answered by a script on the next turn (as a sheet would be),
// and print panels print as their script says.
#pragma once

#include "ui/toolkit/windows/VXDialogService.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <QCoreApplication>
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedExportDialogs final : public VXDialogService {
public:
    std::vector<Alert> alerts;
    std::vector<vx::Error> errors;
    // Fills in the panel as the user would; false cancels.
    std::function<bool(VXSavePanel&)> savePanelScript;
    std::function<bool(QPrinter&)> printScript;
    int savePanels = 0;

    int runModalAlert(const Alert& alert) override {
        alerts.push_back(alert);
        return kDefaultReturn;
    }
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override {
        alerts.push_back(alert);
        if (completion) completion(kDefaultReturn);
    }
    void presentError(const vx::Error& error) override { errors.push_back(error); }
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
    void beginSavePanelSheet(std::shared_ptr<VXSavePanel> panel, QWidget*, std::function<void(bool)> completion) override {
        ++savePanels;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, panel, completion] { completion(savePanelScript && savePanelScript(*panel)); },
            Qt::QueuedConnection);
    }
    bool runPrintPanels(QPrinter& printer, QWidget*) override { return printScript && printScript(printer); }
};
