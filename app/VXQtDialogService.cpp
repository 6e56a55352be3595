/*
 * Puts the application's dialogs on screen with Qt, in two styles. The run methods block in a
 * nested event loop and return the answer; the begin methods open a window-modal sheet and return
 * at once, and those that take a completion call it when the sheet finishes. Alerts of both styles
 * are built by makeBox and read back by codeOf through a property on the clicked button. The open
 * window and the open panel are held in guarded pointers while they run, so that calls arriving
 * inside their nested loops can find and end them.
 */
#include "app/VXQtDialogService.h"

#include "app/VXDocumentController.h"
#include "app/VXOpenPanelDialog.h"
#include "app/VXSOpenWindow.h"
#include "platform/TypeIdentifiers.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/windows/VXSavePanel.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

namespace {

// A message box with the alert's buttons; each button remembers its return code.
QMessageBox* makeBox(const VXDialogService::Alert& alert, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(alert.critical ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(vx::localized(alert.messageText));
    box->setInformativeText(vx::localized(alert.informativeText));
    // Buttons added by title have no standard button value, so what exec returns does not identify
    // them. The code travels as a property instead.
    auto add = [box](const std::string& title, QMessageBox::ButtonRole role, int code) {
        QPushButton* b = box->addButton(vx::localized(title), role);
        b->setProperty("vxReturnCode", code);
        return b;
    };
    // An alert that sets no titles, as in presentError, gets a single OK button returning
    // kDefaultReturn.
    QPushButton* def = add(alert.defaultButton.empty() ? "OK" : alert.defaultButton, QMessageBox::AcceptRole,
                           VXDialogService::kDefaultReturn);
    if (!alert.alternateButton.empty())
        add(alert.alternateButton, QMessageBox::DestructiveRole, VXDialogService::kAlternateReturn);
    if (!alert.otherButton.empty()) {
        QPushButton* other = add(alert.otherButton, QMessageBox::RejectRole, VXDialogService::kOtherReturn);
        // Escape and the close box then act as a click on this button, so both give kOtherReturn.
        box->setEscapeButton(other);
    }
    box->setDefaultButton(def);
    return box;
}

int codeOf(QMessageBox* box) {
    auto* clicked = box->clickedButton();
    // A box rejected from code, as abortModal does, ends without a click and counts as
    // kOtherReturn.
    if (!clicked) return VXDialogService::kOtherReturn;
    return clicked->property("vxReturnCode").toInt();
}

}  // namespace

VXQtDialogService::VXQtDialogService() = default;
VXQtDialogService::~VXQtDialogService() = default;

int VXQtDialogService::runModalAlert(const Alert& alert) {
    QMessageBox* box = makeBox(alert, QApplication::activeWindow());
    box->exec();
    // Read before the delete, as the clicked button belongs to the box.
    const int code = codeOf(box);
    delete box;
    return code;
}

void VXQtDialogService::beginSheetAlert(const Alert& alert, std::function<void(int)> completion) {
    // The guarded pointer turns null when the main window is destroyed; the active window then
    // takes its place.
    QMessageBox* box = makeBox(alert, sheetParent_ ? sheetParent_.data() : QApplication::activeWindow());
    box->setWindowModality(Qt::WindowModal);
    // This method returns while the sheet is still open, so the box has to delete itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* window = box->parentWidget() ? box->parentWidget()->window() : nullptr)
        vx::ui::VXSheetPlacement::attach(box, window);
    QObject::connect(box, &QMessageBox::finished, box, [box, completion = std::move(completion)](int) {
        if (completion) completion(codeOf(box));
    });
    box->open();
}

void VXQtDialogService::beginCustomSheet(QDialog* sheet) {
    if (!sheet) return;
    // A sheet that has a parent keeps it. One without is adopted with its window flags passed
    // again, because setParent without flags would embed it as a plain child widget.
    if (!sheet->parentWidget()) {
        QWidget* parent = sheetParent_ ? sheetParent_.data() : QApplication::activeWindow();
        if (parent) sheet->setParent(parent, sheet->windowFlags() | Qt::Sheet | Qt::Dialog);
    }
    sheet->setWindowModality(Qt::WindowModal);
    if (sheet->parentWidget()) vx::ui::VXSheetPlacement::attach(sheet, sheet->parentWidget()->window());
    sheet->open();
}

void VXQtDialogService::presentError(const vx::Error& error) {
    Alert alert;
    alert.messageText = error.localizedDescription();
    alert.critical = true;
    // Blocks until dismissed; with one button the return code tells nothing, so it is dropped.
    runModalAlert(alert);
}

std::optional<std::string> VXQtDialogService::runSavePanel(const std::string& directory,
                                                           const std::string& proposedName,
                                                           const std::string& extension) {
    QFileDialog panel(QApplication::activeWindow());
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: with extension "abc", "photo" is returned as
    // "photo.abc".
    panel.setDefaultSuffix(QString::fromStdString(extension));
    panel.setNameFilter(vx::localized("Quenara project") + QString(" (*.%1)").arg(QString::fromStdString(extension)));
    if (!directory.empty()) panel.setDirectory(QString::fromStdString(directory));
    panel.selectFile(QString::fromStdString(proposedName));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().front().toStdString();
}

// The caller shows the dialog and, before it is destroyed, must clear the panel's observer, which
// keeps a plain pointer to it. beginSavePanelSheet does so when the dialog finishes.
QFileDialog* VXQtDialogService::makeSavePanelDialog(const std::shared_ptr<VXSavePanel>& panel, QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    // Set before the other properties, as Qt asks. The accessory also needs Qt's own dialog, whose
    // grid layout takes it as an extra row.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setWindowTitle(vx::localized("Export"));
    if (panel->directoryURL()) dialog->setDirectory(QString::fromStdString(*panel->directoryURL()));
    dialog->selectFile(QString::fromStdString(panel->nameFieldStringValue()));
    // The filter and the suffix follow the format chosen in the accessory.
    auto follow = [dialog, weak = std::weak_ptr<VXSavePanel>(panel)] {
        // The panel is given this function as its observer; a shared pointer captured in it could
        // keep the panel alive through itself.
        auto p = weak.lock();
        if (!p) return;
        const QString extension = QString::fromStdString(p->requiredExtension());
        dialog->setDefaultSuffix(extension);
        dialog->setNameFilter(extension.isEmpty() ? QString("*") : QString("*.%1").arg(extension));
    };
    // Called once for the format already chosen; later changes arrive through the observer.
    follow();
    panel->setAllowedFileTypesObserver(follow);
    if (QWidget* accessory = panel->accessoryView())
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    return dialog;
}

void VXQtDialogService::beginSavePanelSheet(std::shared_ptr<VXSavePanel> panel, QWidget* window,
                                            std::function<void(bool)> completion) {
    QFileDialog* dialog = makeSavePanelDialog(panel, window ? window : QApplication::activeWindow());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Guarded because the accessory's owner may destroy it while the sheet is open.
    QPointer<QWidget> accessory = panel->accessoryView();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, panel, accessory, completion](int result) {
        // Cleared first, since the observer points to a dialog that is about to be deleted.
        panel->setAllowedFileTypesObserver(nullptr);
        // The accessory belongs to whoever made it, not to the dialog.
        if (accessory) {
            accessory->hide();
            accessory->setParent(nullptr);
        }
        bool chosen = false;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            const QFileInfo file(dialog->selectedFiles().front());
            // The panel learns of the choice before the completion runs. "/home/a/b.png" is passed
            // as folder "/home/a" and name "b.png".
            panel->chooseFile(file.absolutePath().toStdString(), file.fileName().toStdString());
            chosen = true;
        }
        // Called after a cancel too, with false.
        if (completion) completion(chosen);
    });
    dialog->open();
}

bool VXQtDialogService::runPrintPanels(QPrinter& printer, QWidget* window) {
    QWidget* parent = window ? window : QApplication::activeWindow();
    QPageSetupDialog setup(&printer, parent);
    // Both panels work on the same printer. Page settings accepted here stay in it even if the
    // print dialog is then cancelled, which also returns false.
    if (setup.exec() != QDialog::Accepted) return false;
    QPrintDialog print(&printer, parent);
    print.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return print.exec() == QDialog::Accepted;
}

std::optional<std::string> VXQtDialogService::runOpenPanel(const std::string& directory,
                                                           const std::vector<std::string>& extensions) {
    VXOpenPanelDialog panel(QApplication::activeWindow());
    panel.setNameFilter(VXOpenPanelDialog::nameFilter(vx::localized("Photographs and projects"), extensions));
    if (!directory.empty()) panel.setDirectory(directory);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Flips the vertical axis: on a screen 1080 high, a frame with y 200 and height 600 gets
        // its top at 1080 - 200 - 600 = 280.
        auto f = VXDocumentController::openPanelFrameForScreen(s.width(), s.height());
        // The frame's origin is bottom-left; the screen's top-left.
        panel.setGeometry(s.x() + int(f.x), s.y() + int(s.height() - f.y - f.height), int(f.width), int(f.height));
    }
    // Set only while exec runs, so that cancelOpenPanel can reach this local dialog from the
    // nested loop.
    openPanel_ = &panel;
    const int result = panel.exec();
    openPanel_ = nullptr;
    if (result != QDialog::Accepted) return std::nullopt;
    return panel.chosenPath();
}

VXDialogService::OpenWindowResult VXQtDialogService::runOpenWindow() {
    // A request made while the window is up is answered as canceled instead of opening a second
    // one.
    if (openWindow_) return {std::nullopt, true};
    auto* window = new VXSOpenWindow(recentFiles_ ? recentFiles_() : std::vector<std::string>{});
    openWindow_ = window;
    window->exec();
    // Copied out before the delete. No path together with not canceled means that the open button
    // was pressed.
    OpenWindowResult result{window->chosenPath(), window->wasCanceled()};
    delete window;
    return result;
}

bool VXQtDialogService::isOpenWindowShown() const { return openWindow_ && openWindow_->isVisible(); }

void VXQtDialogService::closeOpenWindow() {
    // Makes exec in runOpenWindow return; that method then deletes the window and reports it as
    // canceled.
    if (openWindow_) openWindow_->reject();
}

bool VXQtDialogService::cancelOpenPanel() {
    if (!openPanel_ || !openPanel_->isVisible()) return false;
    openPanel_->reject();
    return true;
}

// True for a window-modal sheet as well, unlike isModalWindowRunning.
bool VXQtDialogService::isModalSessionRunning() const { return QApplication::activeModalWidget() != nullptr; }

bool VXQtDialogService::isModalWindowRunning() const {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowModality() == Qt::ApplicationModal) return true;
    return false;
}

void VXQtDialogService::abortModal() {
    // Ends one modal widget per call. Rejecting a dialog lets its exec return or its finished
    // handler run as after a cancel.
    if (auto* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}
