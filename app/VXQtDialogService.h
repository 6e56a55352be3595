#pragma once
// The dialogs of the running application: alerts as message boxes (sheets
// are window-modal on the main window), the non-native file dialogs, the
// custom open window. Main thread only.

#include "ui/toolkit/windows/VXDialogService.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;
class VXSOpenWindow;

class VXQtDialogService final : public VXDialogService {
public:
    VXQtDialogService();
    ~VXQtDialogService() override;

    // The window sheets attach to (the main window).
    void setSheetParent(QWidget* window) { sheetParent_ = window; }
    // The files the open window lists.
    void setRecentFilesProvider(std::function<std::vector<std::string>()> provider) {
        recentFiles_ = std::move(provider);
    }

    int runModalAlert(const Alert& alert) override;
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override;
    void presentError(const vx::Error& error) override;
    void beginCustomSheet(QDialog* sheet) override;
    std::optional<std::string> runSavePanel(const std::string& directory, const std::string& proposedName,
                                            const std::string& extension) override;
    void beginSavePanelSheet(std::shared_ptr<VXSavePanel> panel, QWidget* window,
                             std::function<void(bool)> completion) override;
    bool runPrintPanels(QPrinter& printer, QWidget* window) override;
    // The save panel's dialog with the panel's accessory below the file list
    // (not shown); its filter follows the panel's allowed type.
    static QFileDialog* makeSavePanelDialog(const std::shared_ptr<VXSavePanel>& panel, QWidget* parent);
    std::optional<std::string> runOpenPanel(const std::string& directory,
                                            const std::vector<std::string>& extensions) override;
    OpenWindowResult runOpenWindow() override;
    bool isOpenWindowShown() const override;
    void closeOpenWindow() override;
    bool cancelOpenPanel() override;
    bool isModalSessionRunning() const override;
    // Window-modal widgets are sheets; an application-modal one is a window of its own.
    bool isModalWindowRunning() const override;
    void abortModal() override;

private:
    QPointer<QWidget> sheetParent_;
    QPointer<VXSOpenWindow> openWindow_;
    QPointer<QDialog> openPanel_;
    std::function<std::vector<std::string>()> recentFiles_;
};
